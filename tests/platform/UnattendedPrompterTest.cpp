/*
 * Exercises the prompter used when no one answers boxes. Each message or input box appends one
 * tab-separated line to a log file: program, title, icon, buttons, then text. Its reply comes from
 * a queue of answers separated by '|'. The fixture builds prompters that write to a log in a fresh
 * temporary folder, and reads that log back whole. The tests cover escaping, appending, a queue
 * shared between prompters, answers that are mismatched or used up, makePrompter's use of
 * environment variables, concurrent writers in separate processes, and a log that cannot be
 * written.
 */
#include "platform/UnattendedPrompter.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vistrel {
namespace {

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

class UnattendedPrompterTest : public testing::Test
{
protected:
    // Every log lives in m_temp, so if the folder could not be made the test stops before any
    // prompter runs.
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QString logFile() const { return m_temp.filePath(QStringLiteral("prompts.log")); }

    // Each call makes its own answer queue, so prompters made here never share answers.
    UnattendedPrompter prompter(const QString& answers, const QString& program = QStringLiteral("Kelvore"))
    {
        return UnattendedPrompter(logFile(), program, std::make_shared<PromptAnswers>(answers));
    }

    // A log that was never created reads as an empty array rather than failing here.
    QByteArray log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_temp;
};

struct LineCase
{
    const char* title;
    const char* text;
    Icon icon;
    Buttons buttons;
    // The exact log bytes expected for one box, ending in its line feed.
    const char* line;
};

TEST_F(UnattendedPrompterTest, writesOneEscapedLinePerBox)
{
    // Tab, CR and LF turn into two-character escapes, and a literal backslash is doubled. That
    // keeps a backslash followed by 'n' in the text apart from an escaped line feed. Non-ASCII
    // text, quotes and '|' pass through unchanged.
    const std::vector<LineCase> cases = {
        {"Vistrel", "Kelvore.exe is a component and cannot run directly.", Icon::Critical, Buttons::Ok,
         "Kelvore\tVistrel\tcritical\tok\tKelvore.exe is a component and cannot run directly.\n"},
        {"Vistrel", "Exit?", Icon::Question, Buttons::YesNo, "Kelvore\tVistrel\tquestion\tyesno\tExit?\n"},
        {"", "", Icon::None, Buttons::OkCancel, "Kelvore\t\tnone\tokcancel\t\n"},
        {"T", "x", Icon::Exclamation, Buttons::Ok, "Kelvore\tT\texclamation\tok\tx\n"},
        {"T", "x", Icon::Information, Buttons::Ok, "Kelvore\tT\tinformation\tok\tx\n"},
        {"a\tb", "line one\r\nline two", Icon::None, Buttons::Ok, "Kelvore\ta\\tb\tnone\tok\tline one\\r\\nline two\n"},
        {"C:\\path", "\\n is not a line feed", Icon::None, Buttons::Ok,
         "Kelvore\tC:\\\\path\tnone\tok\t\\\\n is not a line feed\n"},
        {"Ünïcödé", "\"quoted\" | bar", Icon::None, Buttons::Ok, "Kelvore\tÜnïcödé\tnone\tok\t\"quoted\" | bar\n"},
    };
    QByteArray expected;
    // One prompter with no answers writes every case, so the log must equal the expected lines
    // joined in call order.
    auto boxes = prompter(QString());
    for (const LineCase& c : cases) {
        boxes.message(nullptr, QString::fromUtf8(c.title), QString::fromUtf8(c.text), c.icon, c.buttons);
        expected += c.line;
    }
    EXPECT_EQ(log(), expected);
}

TEST_F(UnattendedPrompterTest, inputBoxLogsItsPrompt)
{
    auto boxes = prompter(QStringLiteral("text:x"), QStringLiteral("Ostrand"));
    boxes.input(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Enter a name:\n(one line)"),
                QStringLiteral("default"));
    // An input box logs "input" in the buttons field and "none" as its icon. The default text does
    // not appear in the line, and the line feed in the prompt is escaped as in message boxes.
    EXPECT_EQ(log(), QByteArray("Ostrand\tVistrel\tnone\tinput\tEnter a name:\\n(one line)\n"));
}

TEST_F(UnattendedPrompterTest, appendsToAnExistingLog)
{
    // Seeds the log with a line so the test can show that the prompter appends rather than
    // truncating.
    QFile existing(logFile());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier line\n");
    existing.close();
    prompter(QString()).message(nullptr, QStringLiteral("T"), QStringLiteral("x"), Icon::None, Buttons::Ok);
    EXPECT_EQ(log(), QByteArray("earlier line\nKelvore\tT\tnone\tok\tx\n"));
}

TEST_F(UnattendedPrompterTest, answersInOrderAcrossPrompters)
{
    // Two prompters of one process share the queue, as makePrompter arranges.
    const auto answers = std::make_shared<PromptAnswers>(QStringLiteral("yes|no|ok|cancel|text:some words|ok"));
    UnattendedPrompter first(logFile(), QStringLiteral("Kelvore"), answers);
    UnattendedPrompter second(logFile(), QStringLiteral("Kelvore"), answers);
    const QString t = QStringLiteral("T");
    EXPECT_EQ(first.message(nullptr, t, t, Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(second.message(nullptr, t, t, Icon::Question, Buttons::YesNo), Answer::No);
    EXPECT_EQ(first.message(nullptr, t, t, Icon::None, Buttons::OkCancel), Answer::Ok);
    EXPECT_EQ(second.message(nullptr, t, t, Icon::None, Buttons::OkCancel), Answer::Cancel);
    // The fifth answer, "text:some words", fills this input box. The second prompter's input then
    // meets "ok", which keeps its default, "old".
    EXPECT_EQ(first.input(nullptr, t, t, QStringLiteral("old")), QStringLiteral("some words"));
    EXPECT_EQ(second.input(nullptr, t, t, QStringLiteral("old")), QStringLiteral("old"));
}

TEST_F(UnattendedPrompterTest, answersThatRunOutCloseTheBox)
{
    auto boxes = prompter(QStringLiteral("yes"));
    const QString t = QStringLiteral("T");
    // Once the single "yes" is used up, each box gets its closing button. An Ok box gets Ok, a
    // YesNo box gets No, an OkCancel box gets Cancel, and an input box gets an empty string, not
    // nullopt.
    EXPECT_EQ(boxes.message(nullptr, t, t, Icon::Question, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(boxes.message(nullptr, t, t, Icon::None, Buttons::Ok), Answer::Ok);
    EXPECT_EQ(boxes.message(nullptr, t, t, Icon::Question, Buttons::YesNo), Answer::No);
    EXPECT_EQ(boxes.message(nullptr, t, t, Icon::None, Buttons::OkCancel), Answer::Cancel);
    EXPECT_EQ(boxes.input(nullptr, t, t, QStringLiteral("old")), std::optional<QString>(QString()));
    // Boxes answered by default still log a line each: five boxes, five lines.
    EXPECT_EQ(log().count('\n'), 5);
}

struct MismatchCase
{
    const char* answer;
    Buttons buttons;
    Answer expected;
};

TEST_F(UnattendedPrompterTest, answerThatNamesNoButtonClosesTheBox)
{
    // A mismatched answer maps to the box's closing button. Matching is case-sensitive, so "YES"
    // is no match, and an empty answer is a mismatch too.
    const std::vector<MismatchCase> cases = {
        {"ok", Buttons::YesNo, Answer::No},
        {"cancel", Buttons::YesNo, Answer::No},
        {"yes", Buttons::OkCancel, Answer::Cancel},
        {"text:words", Buttons::OkCancel, Answer::Cancel},
        {"no", Buttons::Ok, Answer::Ok},
        {"cancel", Buttons::Ok, Answer::Ok},
        {"YES", Buttons::YesNo, Answer::No},
        {"", Buttons::YesNo, Answer::No},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // The mismatched answer is used up: the next box gets the one after it.
        auto boxes = prompter(QString::fromUtf8(c.answer) + QStringLiteral("|yes"));
        EXPECT_EQ(boxes.message(nullptr, QString(), QString(), Icon::None, c.buttons), c.expected);
        EXPECT_EQ(boxes.message(nullptr, QString(), QString(), Icon::None, Buttons::YesNo), Answer::Yes);
    }
}

TEST_F(UnattendedPrompterTest, inputAnswers)
{
    // Only "cancel" gives nullopt, and "ok" keeps the default. "yes" and "no" give an empty
    // string. Everything after the first "text:" is kept as written, spaces included.
    const std::vector<std::pair<const char*, std::optional<QString>>> cases = {
        {"text:", QString()},
        {"text:a|b", QStringLiteral("a")}, // '|' separates answers, so a text cannot hold one
        {"text:  blanks kept  ", QStringLiteral("  blanks kept  ")},
        {"text:text:", QStringLiteral("text:")},
        {"ok", QStringLiteral("default")},
        {"cancel", std::nullopt},
        {"yes", QString()},
        {"no", QString()},
    };
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer);
        auto boxes = prompter(QString::fromUtf8(answer));
        EXPECT_EQ(boxes.input(nullptr, QString(), QString(), QStringLiteral("default")), expected);
    }
}

TEST_F(UnattendedPrompterTest, makePrompterGoesUnattendedWhenLogIsSet)
{
    // With the log variable set, makePrompter gives prompters that write to that log. The two made
    // here draw from one queue filled from the answers variable, so the first gets "no" and the
    // second "yes".
    const test::ScopedEnv logVariable("VISTREL_PROMPT_LOG", QFile::encodeName(logFile()));
    const test::ScopedEnv answerVariable("VISTREL_PROMPT_ANSWERS", QByteArray("no|yes"));
    const auto first = makePrompter(QStringLiteral("Help/Warning"));
    const auto second = makePrompter(QStringLiteral("Help/Warning"));
    EXPECT_EQ(
        first->message(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Exit?"), Icon::Question, Buttons::YesNo),
        Answer::No);
    EXPECT_EQ(
        second->message(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Exit?"), Icon::Question, Buttons::YesNo),
        Answer::Yes);
    // The program field of each line is the name passed to makePrompter.
    EXPECT_EQ(log(), QByteArray("Help/Warning\tVistrel\tquestion\tyesno\tExit?\n"
                                "Help/Warning\tVistrel\tquestion\tyesno\tExit?\n"));
}

TEST_F(UnattendedPrompterTest, processesSharingTheLogWriteWholeLines)
{
    // Two helper processes write to one log at the same time. A line torn by the other's write
    // would show up as a wrong field count or a wrong text.
    constexpr int kBoxes = 200;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (const QString& name : {QStringLiteral("Kelvore"), QStringLiteral("Ostrand")}) {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_TEST_MODE"), QStringLiteral("prompts"));
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), logFile());
        program->setProcessEnvironment(environment);
        program->start(QStringLiteral(VISTREL_TEST_HELPER), {name, QString::number(kBoxes)});
        ASSERT_TRUE(program->waitForStarted());
        programs.push_back(std::move(program));
    }
    for (const auto& program : programs) {
        ASSERT_TRUE(program->waitForFinished(60000));
    }

    const QList<QByteArray> lines = log().split('\n');
    // split yields 2 * kBoxes lines plus one empty element after the final line feed.
    ASSERT_EQ(lines.size(), 2 * kBoxes + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    // Each expected text is 5000 bytes, so every line is long and any interleaving would break a
    // field.
    const QByteArray text(5000, 'x');
    std::map<QByteArray, int> perProgram;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 5) << i;
        EXPECT_EQ(fields[2], "none");
        EXPECT_EQ(fields[3], "ok");
        EXPECT_EQ(fields[4], text);
        ++perProgram[fields[0]];
    }
    // Each program name must appear exactly kBoxes times, with no line lost or credited to the
    // wrong program.
    EXPECT_EQ(perProgram, (std::map<QByteArray, int>{{"Kelvore", kBoxes}, {"Ostrand", kBoxes}}));
}

TEST_F(UnattendedPrompterTest, unwritableLogStillAnswers)
{
    // The log's parent folder does not exist, so logging fails, yet the answer is still taken from
    // the queue.
    UnattendedPrompter boxes(m_temp.filePath(QStringLiteral("missing/prompts.log")), QStringLiteral("Kelvore"),
                             std::make_shared<PromptAnswers>(QStringLiteral("yes")));
    EXPECT_EQ(boxes.message(nullptr, QString(), QString(), Icon::None, Buttons::YesNo), Answer::Yes);
}

} // namespace
} // namespace vistrel
