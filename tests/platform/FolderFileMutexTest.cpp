#include "platform/FolderFileMutex.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {
namespace {

constexpr int kTimes = 300;

long readCount(const QString& file)
{
    long value = 0;
    std::ifstream(QFile::encodeName(file).toStdString()) >> value;
    return value;
}

TEST(FolderFileMutexTest, serialisesReadModifyWriteAcrossProcesses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString counter = folder.filePath(QStringLiteral("Settings.ini"));

    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 3; ++i) {
        auto writer = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("count"));
        writer->setProcessEnvironment(environment);
        writer->start(QStringLiteral(VISTREL_TEST_HELPER), {counter, QString::number(kTimes)});
        ASSERT_TRUE(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(60000));
        EXPECT_EQ(writer->exitCode(), 0);
    }
    EXPECT_EQ(readCount(counter), 3 * kTimes);
    // The lock is on the folder: nothing but the file itself is left in it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Settings.ini")});
}

// Two programs writing settings at the same moment: every key of both must be in the file.
TEST(FolderFileMutexTest, settingsWritersInTwoProcessesLoseNoKey)
{
    constexpr int kKeys = 1000;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString settings = folder.filePath(QStringLiteral("Settings.ini"));

    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : {QStringLiteral("first"), QStringLiteral("second")}) {
        auto writer = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("settings"));
        writer->setProcessEnvironment(environment);
        writer->start(QStringLiteral(VISTREL_TEST_HELPER), {settings, prefix, QString::number(kKeys)});
        ASSERT_TRUE(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0) << "a write failed";
    }

    const IniFile store(QFile::encodeName(settings).toStdString());
    int missing = 0;
    for (const std::string prefix : {"first", "second"}) {
        for (int i = 0; i < kKeys; ++i) {
            if (store.read("tester", prefix + std::to_string(i), "missing") != std::to_string(i)) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Settings.ini")});
}

TEST(FolderFileMutexTest, serialisesThreadsSharingOneMutex)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString counter = folder.filePath(QStringLiteral("Settings.ini"));
    FolderFileMutex mutex(QFile::encodeName(counter).toStdString());
    auto work = [&] {
        for (int i = 0; i < kTimes; ++i) {
            mutex.lock();
            const long value = readCount(counter);
            std::ofstream(QFile::encodeName(counter).toStdString()) << value + 1 << '\n';
            mutex.unlock();
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(readCount(counter), 2 * kTimes);
}

TEST(FolderFileMutexTest, missingFolderDoesNotBlock)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FolderFileMutex mutex(QFile::encodeName(folder.filePath(QStringLiteral("missing/Settings.ini"))).toStdString());
    mutex.lock();
    mutex.unlock();
    mutex.lock(); // the in-process part was released too
    mutex.unlock();
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("missing"))).exists());
}

// A helper process started in a private runtime folder, which waits until it says "held".
std::unique_ptr<QProcess> startHolder(const QString& mode, const QString& argument, const QString& runtimeFolder)
{
    auto holder = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), mode);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    holder->setProcessEnvironment(environment);
    holder->start(QStringLiteral(VISTREL_TEST_HELPER), {argument});
    if (!holder->waitForStarted() || !holder->waitForReadyRead(10000) ||
        holder->readLine().trimmed() != QByteArrayLiteral("held")) {
        return nullptr;
    }
    return holder;
}

void release(QProcess& holder)
{
    holder.closeWriteChannel();
    holder.waitForFinished(10000);
}

// Anyone who can read a shared portable folder can hold a lock on the folder itself; the writers
// lock files in their own runtime folder, so such a lock holds no write up.
TEST(FolderFileMutexTest, lockOnTheSharedFolderHoldsNoWriteUp)
{
    QTemporaryDir shared;
    QTemporaryDir runtime;
    ASSERT_TRUE(shared.isValid() && runtime.isValid());
    const auto other = startHolder(QStringLiteral("share-folder"), shared.path(), runtime.path());
    ASSERT_TRUE(other) << "the other holder did not take its lock";

    // The write runs in a process of its own, so that a write that waits for ever cannot hang the test.
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("settings"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    writer.setProcessEnvironment(environment);
    const QString settings = shared.filePath(QStringLiteral("Settings.ini"));
    writer.start(QStringLiteral(VISTREL_TEST_HELPER), {settings, QStringLiteral("key"), QStringLiteral("3")});
    const bool finished = writer.waitForFinished(4000); // less than the patience with a held lock
    if (!finished) {
        writer.kill();
    }
    writer.waitForFinished();
    release(*other);
    ASSERT_TRUE(finished) << "the write waited for the lock on the shared folder";
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_EQ(IniFile(QFile::encodeName(settings).toStdString()).read("tester", "key2", ""), "2");
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Settings.ini")});
}

// A program of the same user that holds the lock and does not let go holds a write up only for the
// patience given; the write then says so, and the next one after the holder ends goes through.
TEST(FolderFileMutexTest, writerThatKeepsTheLockIsWaitedForOnlyUntilTheDeadline)
{
    QTemporaryDir folder;
    QTemporaryDir runtime;
    ASSERT_TRUE(folder.isValid() && runtime.isValid());
    const QString settings = folder.filePath(QStringLiteral("Settings.ini"));
    const std::filesystem::path file = QFile::encodeName(settings).toStdString();
    const auto holder = startHolder(QStringLiteral("hold-file-lock"), settings, runtime.path());
    ASSERT_TRUE(holder) << "the holder did not take its lock";

    FolderFileMutex mutex(file, QFile::encodeName(runtime.path()).toStdString());
    EXPECT_FALSE(mutex.tryLockFor(std::chrono::milliseconds(200)));
    // Another spelling of the same folder meets the same lock.
    FolderFileMutex throughDots(QFile::encodeName(folder.path() + QStringLiteral("/./Settings.ini")).toStdString(),
                                QFile::encodeName(runtime.path()).toStdString());
    EXPECT_FALSE(throughDots.tryLockFor(std::chrono::milliseconds(50)));

    release(*holder);
    ASSERT_TRUE(mutex.tryLockFor(std::chrono::milliseconds(5000)));
    mutex.unlock();
    EXPECT_TRUE(IniFile(file, &mutex).write("u", "k", "v"));
}

// A lock folder that is not the user's alone is not used: someone else could hold its locks.
TEST(FolderFileMutexTest, userLockFolderIsPrivate)
{
    const std::filesystem::path chosen = FolderFileMutex::userLockFolder();
    ASSERT_FALSE(chosen.empty());
    struct stat info = {};
    ASSERT_EQ(::lstat(chosen.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);

    QTemporaryDir open;
    ASSERT_TRUE(open.isValid());
    QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadOther);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
    const std::filesystem::path instead = FolderFileMutex::userLockFolder();
    qputenv("XDG_RUNTIME_DIR", saved);
    EXPECT_NE(instead, std::filesystem::path(QFile::encodeName(open.path()).toStdString()));
}

} // namespace
} // namespace vistrel
