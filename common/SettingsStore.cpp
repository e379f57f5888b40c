/*
 * Binds an IniFile on the settings file of the given data folder to one section, so callers read
 * and write by key alone and share the given file mutex.
 */
#include "SettingsStore.h"

#include "AppFolder.h"

namespace vistrel {

SettingsStore::SettingsStore(const std::filesystem::path& dataFolder, std::string section, FileMutex* mutex)
    : m_store(appFile(dataFolder, appfiles::kSettings), mutex), m_section(std::move(section))
{}

std::string SettingsStore::readSetting(std::string_view key, std::string_view defaultValue) const
{
    return m_store.read(m_section, key, defaultValue);
}

WriteResult SettingsStore::writeSetting(std::string_view key, std::string_view value, Durability durability)
{
    return m_store.write(m_section, key, value, durability);
}

} // namespace vistrel
