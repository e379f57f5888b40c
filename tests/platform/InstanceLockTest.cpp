#include "platform/LinuxInstanceLock.h"
#include "platform/LinuxProcessLauncher.h"
#include "tests/support/QStringPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel {
namespace {

using State = InstanceLock::State;

class InstanceLockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("runtime")));
        ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("tmp")));
        // The runtime folder a session gives: the user's alone, whatever the umask.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime()).constData(), 0700), 0);
    }

    QString runtime() const { return m_temp.filePath(QStringLiteral("runtime")); }
    QString tmpRoot() const { return m_temp.filePath(QStringLiteral("tmp")); }
    QString privateFolder() const { return tmpRoot() + QStringLiteral("/vistrel-") + QString::number(::geteuid()); }
    // The user's own cache folder for locks, the last place tried; made when first needed.
    QString ownFolder() const { return m_temp.filePath(QStringLiteral("cache/vistrel")); }

    // Another process that tries the lock; while it holds it, it runs until its input closes.
    static void startHolder(QProcess& holder, const QString& runtimeFolder, const QString& tmp, const QString& name)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("hold-lock"));
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(VISTREL_TEST_HELPER), {runtimeFolder, tmp, name});
        ASSERT_TRUE(holder.waitForStarted());
    }

    static QString stateOf(QProcess& holder)
    {
        while (!holder.canReadLine() && holder.waitForReadyRead(10000)) {
        }
        return QString::fromUtf8(holder.readLine()).trimmed();
    }

    QTemporaryDir m_temp;
};

TEST_F(InstanceLockTest, refusesSecondHolderInAnotherProcess)
{
    LinuxInstanceLock lock(runtime(), tmpRoot());
    ASSERT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
    EXPECT_TRUE(QFileInfo::exists(runtime() + QStringLiteral("/KelvoMutex.lock")));

    QProcess second;
    startHolder(second, runtime(), tmpRoot(), QStringLiteral("KelvoMutex"));
    EXPECT_EQ(stateOf(second), QStringLiteral("AlreadyExists"));
    second.waitForFinished();

    // Another name is another lock.
    QProcess other;
    startHolder(other, runtime(), tmpRoot(), QStringLiteral("OstrMutex"));
    EXPECT_EQ(stateOf(other), QStringLiteral("Acquired"));
    other.closeWriteChannel();
    other.waitForFinished();
}

TEST_F(InstanceLockTest, refusesSecondHolderInSameProcessUntilReleased)
{
    LinuxInstanceLock first(runtime(), tmpRoot());
    LinuxInstanceLock second(runtime(), tmpRoot());
    ASSERT_EQ(first.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
    EXPECT_EQ(second.acquire(QStringLiteral("KelvoMutex")), State::AlreadyExists);
    first.release();
    EXPECT_EQ(second.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
}

TEST_F(InstanceLockTest, releasedWhenHolderIsKilled)
{
    QProcess holder;
    startHolder(holder, runtime(), tmpRoot(), QStringLiteral("KelvoMutex"));
    ASSERT_EQ(stateOf(holder), QStringLiteral("Acquired"));

    LinuxInstanceLock lock(runtime(), tmpRoot());
    EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::AlreadyExists);

    holder.kill(); // SIGKILL: the holder gets no chance to clean up
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
}

// Whether another process holds a lock is told without taking it: the holder's lock is seen, and a
// process that starts meanwhile still gets it once the holder is gone.
TEST_F(InstanceLockTest, tellsWhetherAnotherProcessHoldsTheLockWithoutTakingIt)
{
    LinuxInstanceLock probe(runtime(), tmpRoot());
    EXPECT_FALSE(probe.isHeld(QStringLiteral("OstrMutex")));

    QProcess holder;
    startHolder(holder, runtime(), tmpRoot(), QStringLiteral("OstrMutex"));
    ASSERT_EQ(stateOf(holder), QStringLiteral("Acquired"));
    EXPECT_TRUE(probe.isHeld(QStringLiteral("OstrMutex")));
    EXPECT_FALSE(probe.isHeld(QStringLiteral("KelvoMutex")));

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_FALSE(probe.isHeld(QStringLiteral("OstrMutex")));
    QProcess next;
    startHolder(next, runtime(), tmpRoot(), QStringLiteral("OstrMutex"));
    EXPECT_EQ(stateOf(next), QStringLiteral("Acquired"));
    next.closeWriteChannel();
    next.waitForFinished();
}

TEST_F(InstanceLockTest, leftoverLockFileMeansNothing)
{
    QFile leftover(runtime() + QStringLiteral("/KelvoMutex.lock"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("12345\n");
    leftover.close();

    LinuxInstanceLock lock(runtime(), tmpRoot());
    EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
}

TEST_F(InstanceLockTest, childrenDoNotInheritTheLock)
{
    LinuxInstanceLock lock(runtime(), tmpRoot());
    ASSERT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
    // A program started while the lock is held, and still running after it was released.
    LinuxProcessLauncher launcher;
    qputenv("VISTREL_TEST_SLEEP_MS", "3000");
    const qint64 child = launcher.start(VISTREL_TEST_HELPER, {});
    qunsetenv("VISTREL_TEST_SLEEP_MS");
    ASSERT_NE(child, 0);
    lock.release();

    QProcess next;
    startHolder(next, runtime(), tmpRoot(), QStringLiteral("KelvoMutex"));
    EXPECT_EQ(stateOf(next), QStringLiteral("Acquired"));
    next.closeWriteChannel();
    next.waitForFinished();
    ::kill(static_cast<pid_t>(child), SIGKILL);
    waitForExit(launcher, child);
}

TEST_F(InstanceLockTest, fallsBackToPrivateFolderUnderTmp)
{
    for (const QString& unusable :
         {QString(), QStringLiteral("relative/runtime"), m_temp.filePath(QStringLiteral("missing")),
          m_temp.filePath(QStringLiteral("file"))}) {
        SCOPED_TRACE(unusable.toStdString());
        QFile(m_temp.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
        LinuxInstanceLock lock(unusable, tmpRoot());
        ASSERT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
        EXPECT_TRUE(QFileInfo::exists(privateFolder() + QStringLiteral("/KelvoMutex.lock")));
        EXPECT_EQ(QFileInfo(privateFolder()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                                              QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());

        // Everyone who falls back meets at the same lock.
        LinuxInstanceLock second(QString(), tmpRoot());
        EXPECT_EQ(second.acquire(QStringLiteral("KelvoMutex")), State::AlreadyExists);
    }
}

// A start without XDG_RUNTIME_DIR (from cron, su, a bare ssh) meets a start from the session at
// the session's own folder, /run/user/<uid>; one that is not ours alone is passed over.
TEST_F(InstanceLockTest, withoutRuntimeVariableUsesTheUsersRuntimeFolderFirst)
{
    const QString userRoot = m_temp.filePath(QStringLiteral("run-user"));
    const QString userFolder = userRoot + QLatin1Char('/') + QString::number(::geteuid());
    ASSERT_TRUE(QDir().mkpath(userFolder));
    ASSERT_TRUE(QFile::setPermissions(userFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    LinuxInstanceLock withoutVariable(QString(), tmpRoot(), userRoot);
    ASSERT_EQ(withoutVariable.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/KelvoMutex.lock")));
    EXPECT_FALSE(QFileInfo::exists(privateFolder()));
    LinuxInstanceLock fromTheSession(userFolder, tmpRoot(), userRoot);
    EXPECT_EQ(fromTheSession.acquire(QStringLiteral("KelvoMutex")), State::AlreadyExists);
    withoutVariable.release();

    ASSERT_TRUE(QFile::setPermissions(userFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::WriteOther | QFile::ReadOther | QFile::ExeOther));
    LinuxInstanceLock shared(QString(), tmpRoot(), userRoot);
    ASSERT_EQ(shared.acquire(QStringLiteral("OstrMutex")), State::Acquired);
    EXPECT_FALSE(QFileInfo::exists(userFolder + QStringLiteral("/OstrMutex.lock")));
    EXPECT_TRUE(QFileInfo::exists(privateFolder() + QStringLiteral("/OstrMutex.lock")));

    LinuxInstanceLock missing(QString(), tmpRoot(), m_temp.filePath(QStringLiteral("no-such-root")));
    EXPECT_EQ(missing.acquire(QStringLiteral("OstrMutex")), State::AlreadyExists);
}

// What someone else may have put where the private folder belongs.
enum class Planted
{
    LinkToFolder,
    WorldWritableFolder,
    FileInstead,
    LinkAsLockFile,
    ForeignOwner
};

class PlantedFolderTest : public InstanceLockTest, public testing::WithParamInterface<Planted>
{};

TEST_P(PlantedFolderTest, refusesPrivateFolderThatIsNotOurs)
{
    const QByteArray folder = QFile::encodeName(privateFolder());
    const QString elsewhere = m_temp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    switch (GetParam()) {
    case Planted::LinkToFolder:
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), folder.constData()), 0);
        break;
    case Planted::WorldWritableFolder:
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
        break;
    case Planted::FileInstead:
        ASSERT_TRUE(QFile(privateFolder()).open(QIODevice::WriteOnly));
        break;
    case Planted::LinkAsLockFile:
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + QStringLiteral("/target")).constData(),
                            (folder + "/KelvoMutex.lock").constData()),
                  0);
        break;
    case Planted::ForeignOwner:
        if (::geteuid() != 0) {
            GTEST_SKIP() << "only root can give a folder away";
        }
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(::chown(folder.constData(), 54321, 54321), 0);
        break;
    }

    // Without a folder of the user's own to fall back on, the lock cannot be had, and it is said why.
    LinuxInstanceLock lock(QString(), tmpRoot());
    EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Failed);
    EXPECT_FALSE(lock.failureReason().isEmpty());
    if (GetParam() == Planted::ForeignOwner) {
        EXPECT_EQ(lock.failureReason(), QStringLiteral("the folder %1 belongs to another user").arg(privateFolder()));
    }

    // With one, whatever was planted does not stop the start: the lock goes there, silently, and
    // every start that falls back meets it.
    LinuxInstanceLock own(QString(), tmpRoot(), QString(), ownFolder());
    ASSERT_EQ(own.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
    EXPECT_TRUE(QFileInfo::exists(ownFolder() + QStringLiteral("/KelvoMutex.lock")));
    LinuxInstanceLock second(QString(), tmpRoot(), QString(), ownFolder());
    EXPECT_EQ(second.acquire(QStringLiteral("KelvoMutex")), State::AlreadyExists);

    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/KelvoMutex.lock")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/target")));
}

// XDG_RUNTIME_DIR naming a folder that is not the user's alone: a lock file another user holds
// there must not pass for a second instance. The folder is passed over without a word.
TEST_F(InstanceLockTest, aRuntimeFolderNotOursAloneIsPassedOver)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        bool foreignOwner;
    };
    const Case cases[] = {
        {"everyone may write it", 01777, false},
        {"the group may write it", 0770, false},
        {"another user owns it", 0755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreignOwner && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a folder away\n", c.what);
            continue;
        }
        QTemporaryDir world;
        ASSERT_TRUE(world.isValid());
        const QString shared = world.filePath(QStringLiteral("runtime"));
        const QString tmp = world.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(tmp));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.mode), 0);
        // Someone else's lock file, held.
        const QByteArray planted = QFile::encodeName(shared + QStringLiteral("/KelvoMutex.lock"));
        const int theirs = ::open(planted.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(theirs, 0);
        ASSERT_EQ(::flock(theirs, LOCK_EX | LOCK_NB), 0);
        if (c.foreignOwner) {
            ASSERT_EQ(::chown(planted.constData(), 54321, 54321), 0);
            ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 54321, 54321), 0);
        }

        LinuxInstanceLock lock(shared, tmp);
        EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Acquired);
        EXPECT_TRUE(QFileInfo::exists(tmp + QStringLiteral("/vistrel-") + QString::number(::geteuid()) +
                                      QStringLiteral("/KelvoMutex.lock")));
        ::close(theirs);
    }
}

void PrintTo(Planted planted, std::ostream* out)
{
    static const char* const kNames[] = {"LinkToFolder", "WorldWritableFolder", "FileInstead", "LinkAsLockFile",
                                         "ForeignOwner"};
    *out << kNames[static_cast<int>(planted)];
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedFolderTest,
                         testing::Values(Planted::LinkToFolder, Planted::WorldWritableFolder, Planted::FileInstead,
                                         Planted::LinkAsLockFile, Planted::ForeignOwner));

// The situation as another user meets it: an unprivileged user whose folder under the shared /tmp
// was made by someone else. Root stands in for that someone; the lock runs as "nobody".
TEST_F(InstanceLockTest, unprivilegedUserRefusesAFolderSomeoneElseMade)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as two users";
    }
    constexpr int kNobody = 65534;
    // A shared, sticky /tmp of our own, reachable by the unprivileged user.
    ASSERT_EQ(::chmod(QFile::encodeName(m_temp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tmpRoot()).constData(), 01777), 0);
    const QString theirs = tmpRoot() + QStringLiteral("/vistrel-") + QString::number(kNobody);

    const auto startAsNobody = [&](QProcess& holder, const QString& ownFolder = QString()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("hold-lock"));
        environment.insert(QStringLiteral("VISTREL_TEST_AS_UID"), QString::number(kNobody));
        holder.setProcessEnvironment(environment);
        QStringList arguments{QString(), tmpRoot(), QStringLiteral("KelvoMutex")};
        if (!ownFolder.isEmpty()) {
            arguments << ownFolder;
        }
        holder.start(QStringLiteral(VISTREL_TEST_HELPER), arguments);
        return holder.waitForStarted();
    };

    // Made by root, as another user could have made it first. Without a folder of their own the
    // user cannot start; with one, the start goes on there.
    ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0700), 0);
    QProcess refused;
    ASSERT_TRUE(startAsNobody(refused));
    EXPECT_EQ(stateOf(refused), QStringLiteral("Failed"));
    EXPECT_EQ(stateOf(refused), QStringLiteral("the folder %1 belongs to another user").arg(theirs));
    refused.waitForFinished();
    EXPECT_TRUE(QDir(theirs).isEmpty());

    const QString nobodysCache = m_temp.filePath(QStringLiteral("nobody-cache"));
    ASSERT_TRUE(QDir().mkpath(nobodysCache));
    ASSERT_EQ(::chown(QFile::encodeName(nobodysCache).constData(), kNobody, kNobody), 0);
    QProcess ownFolderHolder;
    ASSERT_TRUE(startAsNobody(ownFolderHolder, nobodysCache + QStringLiteral("/vistrel")));
    EXPECT_EQ(stateOf(ownFolderHolder), QStringLiteral("Acquired"));
    EXPECT_TRUE(QFileInfo::exists(nobodysCache + QStringLiteral("/vistrel/KelvoMutex.lock")));
    EXPECT_TRUE(QDir(theirs).isEmpty());
    ownFolderHolder.closeWriteChannel();
    ownFolderHolder.waitForFinished();

    // Without it the user makes the folder, owned by them and closed to everyone else.
    ASSERT_TRUE(QDir(theirs).removeRecursively());
    QProcess first;
    ASSERT_TRUE(startAsNobody(first));
    ASSERT_EQ(stateOf(first), QStringLiteral("Acquired"));
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(theirs).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, uid_t(kNobody));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    QProcess second;
    ASSERT_TRUE(startAsNobody(second));
    EXPECT_EQ(stateOf(second), QStringLiteral("AlreadyExists"));
    second.waitForFinished();
    first.closeWriteChannel();
    first.waitForFinished();
}

TEST_F(InstanceLockTest, failsWhenNoFolderCanHoldTheLock)
{
    // A file where the folders should be: not even root can create anything inside it.
    const QString file = m_temp.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    LinuxInstanceLock lock(file, file);
    EXPECT_EQ(lock.acquire(QStringLiteral("KelvoMutex")), State::Failed);
    lock.release(); // harmless without a lock
}

TEST_F(InstanceLockTest, refusesNamesThatAreNotFileNames)
{
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../KelvoMutex"),
                                QStringLiteral("a/b"), QString(201, QLatin1Char('x')), QStringLiteral("a\0b")}) {
        SCOPED_TRACE(name.toStdString());
        LinuxInstanceLock lock(runtime(), tmpRoot());
        EXPECT_EQ(lock.acquire(name), State::Failed);
    }
    EXPECT_EQ(QDir(runtime()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(m_temp.filePath(QStringLiteral("KelvoMutex.lock"))));
}

} // namespace
} // namespace vistrel
