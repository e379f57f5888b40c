#pragma once

#include "common/SettingsStore.h"
#include "platform/BackgroundTask.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel {

// The window's settings writes. A write is kept in memory at once, where every read sees it, and
// goes to Settings.ini on a thread of its own, so that the file's lock and the disk never hold the
// window up. A write that fails stays in memory and is tried again with the next one; the first
// failure is told (`reportFailure`, with the reason) and the next is not, until a save succeeds.
class SettingsSaver : public QObject
{
public:
    SettingsSaver(SettingsStore& store, std::function<void(const QString& reason)> reportFailure,
                  QObject* parent = nullptr);
    ~SettingsSaver() override;

    // The value written last, saved or not yet; otherwise the file's.
    std::string read(std::string_view key, std::string_view defaultValue) const;
    std::string read(const SettingKey& setting) const { return read(setting.key, setting.defaultValue); }
    void write(std::string_view key, std::string value, Durability durability = Durability::Synced);
    // Waits until every write asked for so far has been tried, and reports as a save does.
    void flush();
    // Whether some values are not in the file yet (waiting, or failed).
    bool unsaved() const { return !m_pending.empty(); }
    // Calls `then` once every write asked for so far has been tried, before a failure is told in
    // a box: a caller on the bus has its answer without waiting for the user. At once when none
    // is under way.
    void whenTried(std::function<void()> then);
    // Whether the value written last for `key` is in the file (or none was written).
    bool saved(std::string_view key) const;
    // The reason the last save that failed gave.
    const QString& lastFailure() const { return m_lastFailure; }

private:
    struct Pending
    {
        std::string key; // as written; the map is keyed by its lower case, as the file's keys match
        std::string value;
        Durability durability = Durability::Synced;
        unsigned generation = 0;
    };
    void saveNext();

    SettingsStore& m_store;
    std::function<void(const QString&)> m_reportFailure;
    BackgroundTask m_task;
    std::map<std::string, Pending> m_pending;
    unsigned m_generation = 0;
    bool m_dirty = false;
    bool m_reported = false;
    QString m_lastFailure;
    std::vector<std::function<void()>> m_whenTried;
};

} // namespace vistrel
