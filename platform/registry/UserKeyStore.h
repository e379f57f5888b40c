#pragma once

#include "KeyStore.h"

#include <filesystem>

namespace vistrel {

// HKEY_CURRENT_USER as a registry export file under the user's configuration folder; the key
// Software\Microsoft\Windows\CurrentVersion\Run is the XDG autostart folder instead, so writing
// a value there makes the session start that command at the next log-on: value N is the entry
// N.desktop. HKEY_LOCAL_MACHINE is empty and cannot be written. The file is read afresh on each
// call and replaced atomically on each write.
class UserKeyStore : public KeyStore
{
public:
    static constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kDesktopKey = "Control Panel\\desktop";

    // `configHome` is the user's configuration folder ($XDG_CONFIG_HOME).
    explicit UserKeyStore(std::filesystem::path configHome);

    bool keyExists(RootKey root, const QString& subKey) const override;
    std::optional<QString> readValue(RootKey root, const QString& subKey, const QString& name) const override;
    bool writeValue(RootKey root, const QString& subKey, const QString& name, const QString& data) override;
    bool createKey(RootKey root, const QString& subKey) override;
    bool deleteValue(RootKey root, const QString& subKey, const QString& name) override;
    // Kept per thread: the store is used from the window's thread and from background work.
    QString lastFailure() const override;

    std::filesystem::path registryFile() const;
    std::filesystem::path autostartFolder() const;

private:
    std::filesystem::path autostartEntry(const QString& name) const;

    std::filesystem::path m_configHome;
};

} // namespace vistrel
