#include "platform/FolderFileMutex.h"
#include "common/ProfileStore.h"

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

    const ProfileStore store(QFile::encodeName(settings).toStdString());
    int missing = 0;
    for (const std::string prefix : {"first", "second"}) {
        for (int i = 0; i < kKeys; ++i) {
            if (store.read("tester", prefix + std::to_string(i), "missing") != std::to_string(i))
                ++missing;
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

} // namespace
} // namespace vistrel
