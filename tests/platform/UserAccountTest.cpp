#include "platform/LinuxUserAccount.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vistrel {
namespace {

QByteArray repeat(char c, qsizetype n)
{
    return QByteArray(n, c);
}

struct CutCase
{
    QByteArray login;
    QByteArray kept;
};

TEST(UserAccountTest, cutsNameAsA100ByteBufferWould)
{
    const QByteArray e = "\xC3\xA9";             // é, 2 bytes
    const QByteArray euro = "\xE2\x82\xAC";      // €, 3 bytes
    const QByteArray smile = "\xF0\x9F\x98\x80"; // 😀, 4 bytes
    const std::vector<CutCase> cases = {
        {"alice", "alice"},
        {"", ""},
        {repeat('a', 99), repeat('a', 99)},
        {repeat('a', 100), repeat('a', 99)},
        {repeat('a', 300), repeat('a', 99)},
        {repeat('a', 97) + e, repeat('a', 97) + e},
        {repeat('a', 98) + e, repeat('a', 98)},
        {repeat('a', 96) + euro, repeat('a', 96) + euro},
        {repeat('a', 97) + euro, repeat('a', 97)},
        {repeat('a', 98) + euro, repeat('a', 98)},
        {repeat('a', 95) + smile, repeat('a', 95) + smile},
        {repeat('a', 96) + smile, repeat('a', 96)},
        {repeat('a', 98) + smile, repeat('a', 98)},
        {repeat('a', 95) + smile + "b", repeat('a', 95) + smile},
        {QByteArray("ab\0cd", 5), "ab"},
        {QByteArray("\0abc", 4), ""},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        const QString kept = cutUserName(c.login);
        EXPECT_EQ(kept, QString::fromUtf8(c.kept));
        EXPECT_LE(kept.toUtf8().size(), 99);
    }
}

TEST(UserAccountTest, keepsStrayBytesThatStartNoCharacter)
{
    // Continuation bytes with no lead byte are not a character we could be cutting in half.
    const QByteArray stray = repeat('a', 96) + "\x80\x80\x80\x80";
    EXPECT_EQ(cutUserName(stray).toUtf8().size(), 96 + 3 * 3); // three bytes kept, each shown as U+FFFD
}

TEST(UserAccountTest, namesTheEffectiveUser)
{
    const QString name = LinuxUserAccount().userName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(name.contains(QChar(u'\0')));
}

// A user id without a passwd entry gets its number as its name, the same at every start, so
// that its settings have a section to live in.
TEST(UserAccountTest, unknownUserIdIsNamedByItsNumber)
{
    constexpr uid_t kUnknown = 54321;
    if (::geteuid() != 0 || ::getpwuid(kUnknown) != nullptr) {
        GTEST_SKIP() << "needs root and a user id without a passwd entry";
    }
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("user-name"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=54321"), QStringLiteral("--regid=54321"),
                                             QStringLiteral("--clear-groups"), QStringLiteral(VISTREL_TEST_HELPER)});
    if (!helper.waitForStarted()) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    ASSERT_TRUE(helper.waitForFinished(10000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.readAllStandardOutput().trimmed().toStdString(), "54321");
}

} // namespace
} // namespace vistrel
