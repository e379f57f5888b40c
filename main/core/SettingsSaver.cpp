#include "SettingsSaver.h"

#include "common/Product.h"
#include "common/TextCase.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace vistrel {

namespace {

// A save waits for the file's lock at most kFileLockPatience for each value.
constexpr auto kSaveDeadline = std::chrono::minutes(1);

} // namespace

SettingsSaver::SettingsSaver(SettingsStore& store, std::function<void(const QString&)> reportFailure, QObject* parent)
    : QObject(parent), m_store(store), m_reportFailure(std::move(reportFailure)), m_task(this)
{}

SettingsSaver::~SettingsSaver()
{
    // The last values still reach the file (a save waits for its lock only so long), but the
    // window that would tell about a failure is going.
    m_reportFailure = nullptr;
    flush();
}

std::string SettingsSaver::read(std::string_view key, std::string_view defaultValue) const
{
    const auto found = m_pending.find(lowerCaseKey(key));
    if (found != m_pending.end()) {
        return found->second.value;
    }
    return m_store.readSetting(key, defaultValue);
}

void SettingsSaver::write(std::string_view key, std::string value, Durability durability)
{
    // A value the file cannot hold (a line break in a picture's name) could never be saved: it is
    // not kept for ever, nor told as a failure of the disk, which it is not.
    if (!iniAccepts(m_store.section(), key, value)) {
        std::fprintf(stderr, "%.*s: the setting %.*s cannot hold its value, which is not saved\n",
                     static_cast<int>(product::kTitle.size()), product::kTitle.data(), static_cast<int>(key.size()),
                     key.data());
        return;
    }
    Pending& entry = m_pending[lowerCaseKey(key)];
    entry = {std::string(key), std::move(value), durability, ++m_generation};
    m_dirty = true;
    saveNext();
}

void SettingsSaver::saveNext()
{
    if (!m_dirty || m_task.busy()) {
        return;
    }
    m_dirty = false;
    std::vector<Pending> batch;
    for (const auto& [lower, entry] : m_pending) {
        batch.push_back(entry);
    }
    auto results = std::make_shared<std::vector<WriteResult>>(batch.size());
    SettingsStore& store = m_store;
    m_task.start(
        [this, &store, batch, results]() -> BackgroundTask::Then {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                (*results)[i] = store.writeSetting(batch[i].key, batch[i].value, batch[i].durability);
            }
            return [this, batch, results] {
                QString failure;
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    const auto found = m_pending.find(lowerCaseKey(batch[i].key));
                    if (!(*results)[i]) {
                        if (failure.isEmpty()) {
                            failure = QString::fromStdString((*results)[i].error);
                        }
                    } else if (found != m_pending.end() && found->second.generation == batch[i].generation) {
                        m_pending.erase(found);
                    }
                }
                if (!failure.isEmpty()) {
                    m_lastFailure = failure;
                }
                if (!m_dirty) {
                    for (const std::function<void()>& then : std::exchange(m_whenTried, {})) {
                        then();
                    }
                }
                if (failure.isEmpty()) {
                    m_reported = false;
                } else if (!m_reported) {
                    m_reported = true;
                    if (m_reportFailure) {
                        m_reportFailure(failure);
                    }
                }
                saveNext();
            };
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kSaveDeadline));
}

void SettingsSaver::whenTried(std::function<void()> then)
{
    if (!m_task.busy() && !m_dirty) {
        then();
        return;
    }
    m_whenTried.push_back(std::move(then));
}

bool SettingsSaver::saved(std::string_view key) const
{
    return !m_pending.contains(lowerCaseKey(key));
}

void SettingsSaver::flush()
{
    while (m_task.busy()) {
        m_task.finish();
    }
}

} // namespace vistrel
