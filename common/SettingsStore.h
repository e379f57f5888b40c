#pragma once

#include "IniFile.h"
#include "SettingKeys.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel {

// The user's settings: the section named after the user in "Settings.ini" of the data folder (the
// application folder when it is portable).
class SettingsStore
{
public:
    SettingsStore(const std::filesystem::path& dataFolder, std::string section, FileMutex* mutex = nullptr);

    std::string readSetting(std::string_view key, std::string_view defaultValue) const;
    std::string readSetting(const SettingKey& setting) const { return readSetting(setting.key, setting.defaultValue); }
    WriteResult writeSetting(std::string_view key, std::string_view value, Durability durability = Durability::Synced);

    const std::string& section() const { return m_section; }
    const std::filesystem::path& file() const { return m_store.file(); }

private:
    IniFile m_store;
    std::string m_section;
};

} // namespace vistrel
