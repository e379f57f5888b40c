#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vistrel {

// The two root keys the programs know.
enum class RootKey
{
    None,
    LocalMachine,
    CurrentUser
};

// String values under keys, as the registry holds them. Sub key paths are separated by
// backslashes and, like value names, compare without regard to letter case. An empty sub key
// path is the root key itself.
class KeyStore
{
public:
    virtual ~KeyStore() = default;

    // Whether the key can be opened.
    virtual bool keyExists(RootKey root, const QString& subKey) const = 0;
    // The value's text, or nothing when the key or the value is missing or holds no string.
    virtual std::optional<QString> readValue(RootKey root, const QString& subKey, const QString& name) const = 0;
    // Sets a value of an existing key; false when the key is missing or cannot be written.
    virtual bool writeValue(RootKey root, const QString& subKey, const QString& name, const QString& data) = 0;
    // Creates the key and the keys above it when missing; true when the key exists afterwards.
    virtual bool createKey(RootKey root, const QString& subKey) = 0;
    // Removes a value; false when it was not there or could not be removed.
    virtual bool deleteValue(RootKey root, const QString& subKey, const QString& name) = 0;
    // Why the last writeValue or deleteValue of the calling thread failed, in words fit to show the
    // user; empty after one that succeeded, or when the store cannot tell.
    virtual QString lastFailure() const { return {}; }
};

// The per-user key store of this session: HKEY_CURRENT_USER in
// $XDG_CONFIG_HOME/Vistrel/HKEY_CURRENT_USER.reg, its Run key in the XDG autostart folder.
std::unique_ptr<KeyStore> makeKeyStore();

} // namespace vistrel
