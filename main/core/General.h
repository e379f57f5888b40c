#pragma once

#include "platform/registry/KeyStore.h"

#include <QString>

#include <functional>

#include <optional>

namespace vistrel {

// String access to the key store by full key path, such as
// "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run". Failures reach the caller
// through ReadRegValue's "Error" and the reasons the writes return; a malformed path is reported
// to whoever gave a reporter (see the constructor) and then ignored.
class General
{
public:
    // `reportFormat` is told the message for a malformed key path ("Incorrect Format:" and the
    // path), for the caller to show; without it such a path is only ignored.
    explicit General(KeyStore& keys, std::function<void(const QString& message)> reportFormat = {});

    static RootKey GetRootKey(const QString& rootName);
    // Replaces `keyPath` by the sub key path below its root and returns the root. A path that does
    // not begin with "HKEY_" or ends with a backslash is reported and left as it is, with no root.
    RootKey SplitKeyPath(QString& keyPath);

    // The value's text without its leading blanks; "Error" when the key cannot be opened or the
    // value cannot be read (missing, or longer than the 254 bytes a read can take); nothing when
    // the root is unknown or the path malformed.
    std::optional<QString> ReadRegValue(const QString& keyPath, const QString& valueName);
    // Sets a string value of an existing key; a missing key is not created. Returns why the value
    // could not be set, empty when it was.
    QString WriteRegValue(const QString& keyPath, const QString& valueName, const QString& data);
    // Removes a value, creating the key when it does not exist. Returns why the value is still
    // there, empty when it is gone (also when there was none).
    QString DeleteRegValue(RootKey root, const QString& subKey, const QString& valueName);

private:
    KeyStore& m_keys;
    std::function<void(const QString& message)> m_reportFormat;
};

} // namespace vistrel
