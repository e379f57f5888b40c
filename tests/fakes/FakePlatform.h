#pragma once

#include "common/IniFile.h"
#include "platform/InstanceLock.h"
#include "platform/MimeHandlers.h"
#include "platform/ProcessLauncher.h"
#include "platform/SpecialFolders.h"
#include "platform/UrlOpener.h"
#include "platform/UserAccount.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

#include <map>
#include <set>
#include <vector>

namespace vistrel::test {

class FakeInstanceLock : public InstanceLock
{
public:
    State next = State::Acquired;
    std::vector<QString> acquired;
    bool released = false;

    State acquire(const QString& name) override
    {
        acquired.push_back(name);
        return next;
    }
    void release() override { released = true; }
    QString failureReason() const override
    {
        return QStringLiteral("the folder /tmp/vistrel-1000 belongs to another user");
    }
};

// Records what was started. A started process runs until the test calls finish(pid); with
// `startFails` set nothing starts and start() gives 0.
class FakeProcessLauncher : public ProcessLauncher
{
public:
    struct Start
    {
        std::filesystem::path program;
        QStringList arguments;
        bool detached = false;
    };

    std::vector<Start> starts;
    std::set<qint64> running;
    bool startFails = false;
    // Run by isRunning() on each poll, so a test can act while the program "runs".
    std::function<void(qint64)> onPoll;

    qint64 start(const std::filesystem::path& program, const QStringList& arguments) override
    {
        starts.push_back({program, arguments, false});
        if (startFails) {
            return 0;
        }
        const qint64 pid = 1000 + static_cast<qint64>(starts.size());
        running.insert(pid);
        return pid;
    }
    bool isRunning(qint64 pid) override
    {
        if (onPoll) {
            onPoll(pid);
        }
        return running.count(pid) != 0;
    }
    int exitCode(qint64 pid) override { return running.count(pid) ? -1 : 0; }
    bool startDetached(const std::filesystem::path& program, const QStringList& arguments) override
    {
        starts.push_back({program, arguments, true});
        return !startFails;
    }
    void finish(qint64 pid) { running.erase(pid); }
};

class FakeUserAccount : public UserAccount
{
public:
    QString name = QStringLiteral("tester");
    QString userName() const override { return name; }
};

class FakeSpecialFolders : public SpecialFolders
{
public:
    std::map<int, QString> folders;
    QString folder(int number) const override
    {
        const auto it = folders.find(number);
        return it == folders.end() ? QString() : it->second;
    }
};

class FakeUrlOpener : public UrlOpener
{
public:
    std::vector<QString> opened;
    bool result = true;
    bool open(const QString& urlOrPath) override
    {
        opened.push_back(urlOrPath);
        return result;
    }
};

// Answers whether a default application exists from the set of types a test registered.
class FakeMimeHandlers : public MimeHandlers
{
public:
    std::set<QString> registered;
    std::vector<QString> asked;
    bool hasDefaultHandler(const QString& mimeType) override
    {
        asked.push_back(mimeType);
        return registered.count(mimeType) != 0;
    }
};

// Counts lock() and unlock() calls and notices an unlock without a lock or a lock taken twice.
class FakeFileMutex : public FileMutex
{
public:
    int locks = 0;
    int unlocks = 0;
    bool misused = false;
    bool held = false;

    void lock() override
    {
        misused = misused || held;
        held = true;
        ++locks;
    }
    void unlock() override
    {
        misused = misused || !held;
        held = false;
        ++unlocks;
    }
};

} // namespace vistrel::test
