/*
 * Checks the read-me component from its data files to its window. The shipped plain text serves as
 * both the reference and the raw material: it is enciphered with readme::encipher and written as
 * Tarnwick.dat into a fresh temporary folder. modStartup then reads that folder and records any
 * box in a FakePrompter instead of showing it. frmHlp is driven through its named child widgets,
 * with a FakeUrlOpener that records each link opened. The cipher tool runs as a separate process
 * and is judged by its exit code, its standard error and the file it leaves behind.
 */
#include "readme/frmHlp.h"
#include "readme/modStartup.h"

#include "common/ReadmeCipher.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePrompter.h"
#include "tests/support/PromptChecks.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace vistrel;
using vistrel::test::FakePrompter;
using vistrel::test::FakeUrlOpener;

namespace {

// This is the only argument modStartup accepts; the refusal rows show that a change of letter
// case, trailing text or the bare prefix all fail, so the match is exact.
const char* const kToken = "~~..::oqed::..~~Jorts";

// Gives an empty array when the file cannot be opened, so a missing shipped text fails the length
// comparison in the first case.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Truncate matters where a file is already at the path, as in the cipher refusal case, which first
// puts an older file at the output.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray shippedText()
{
    return readFile(QStringLiteral(VISTREL_README_TEXT));
}

// Converts between QByteArray and std::string around readme::encipher; an empty array stands for
// no result.
QByteArray encipher(const QByteArray& clear)
{
    const auto fileText = readme::encipher(clear.toStdString());
    return fileText ? QByteArray::fromStdString(*fileText) : QByteArray();
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data fills the rows that QFETCH reads in
// the case of the same name.
class ReadmeTest : public QObject
{
    Q_OBJECT

private slots:
    // The file the build ships is the enciphered read-me text, character for character.
    void shippedFileDecipheresToTheReadmeText()
    {
        const QByteArray text = shippedText();
        // The shipped text has exactly the enciphered length, and deciphering the built data file
        // gives it back byte for byte.
        QCOMPARE(text.size(), qsizetype(readme::kEncipheredLength));
        const auto deciphered = readme::readReadmeFile(std::string(VISTREL_README_DATA));
        QVERIFY(deciphered);
        QCOMPARE(QByteArray::fromStdString(*deciphered), text);
        // Only newline and codes 32 to 126 are allowed; this is also what lets
        // readsTheFileBesideItself compare through toLatin1 without loss.
        for (const char c : text) {
            QVERIFY2(c == '\n' || (c >= 32 && c < 127), "the read-me is plain ASCII");
        }
    }

    void refusesWrongTokens_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("empty") << QByteArray();
        // Each row differs from kToken in one way: letter case, text after it, the prefix alone,
        // or another token of the same shape.
        QTest::newRow("other case") << QByteArray("~~..::oqed::..~~jorts");
        QTest::newRow("further text") << QByteArray("~~..::oqed::..~~Jorts x");
        QTest::newRow("prefix only") << QByteArray("~~..::oqed::..~~");
        QTest::newRow("main token") << QByteArray("~~..::zorp::..~~");
    }

    void refusesWrongTokens()
    {
        QFETCH(QByteArray, argument);
        QTemporaryDir folder;
        // The file is valid, so the refusal can come only from the argument.
        writeFile(folder.filePath(QStringLiteral("Tarnwick.dat")), encipher(shippedText()));
        FakePrompter prompter;

        QVERIFY(!modStartup(argument.toStdString(), QStringLiteral("Readme"), folder.path(), prompter));

        // Exactly one box is shown, with an empty title, unlike the titled box of the file
        // refusals below.
        VERIFY_BOXES(prompter.boxes, {.title = QString(),
                                      .text = QStringLiteral("Readme.exe is a component and cannot run directly."),
                                      .icon = Prompter::Icon::Critical,
                                      .buttons = Prompter::Buttons::Ok});
    }

    void readsTheFileBesideItself()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("Tarnwick.dat")), encipher(shippedText()));
        FakePrompter prompter;
        // With the right token and a valid file in the given folder, the text comes back and no
        // box is shown.
        const auto text = modStartup(kToken, QStringLiteral("Readme"), folder.path(), prompter);
        QVERIFY(text);
        QCOMPARE(text->toLatin1(), shippedText());
        QVERIFY(prompter.boxes.empty());
    }

    void refusesMissingOrModifiedFiles_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        const QByteArray good = encipher(shippedText());
        const char tableFirst = readme::substitutionTable().front();
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("one byte short") << good.left(good.size() - 1);
        QTest::newRow("one byte long") << good + good.right(1);
        QByteArray absent = good;
        // A tab at index 100 keeps the length but puts in a byte that the table lacks.
        absent[100] = '\t';
        QTest::newRow("byte absent from the table") << absent;
        QByteArray high = good;
        // 0xe9 is outside ASCII; it replaces the very first byte.
        high[0] = char(0xe9);
        QTest::newRow("non-ASCII byte") << high;
        QByteArray first = good;
        // A byte equal to the table's first character, at index 2000, is refused too, even though
        // that character is in the table.
        first[2000] = tableFirst;
        QTest::newRow("the table's first character") << first;
    }

    void refusesMissingOrModifiedFiles()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir folder;
        // An empty row means that no file is written at all, which is the missing case.
        if (!file.isEmpty()) {
            writeFile(folder.filePath(QStringLiteral("Tarnwick.dat")), file);
        }
        FakePrompter prompter;

        QVERIFY(!modStartup(kToken, QStringLiteral("Readme"), folder.path(), prompter));

        // Every refusal gives this same single box, whatever was wrong with the file.
        VERIFY_BOXES(prompter.boxes, {.title = QStringLiteral("Vistrel"),
                                      .text = QStringLiteral("Files are missing or modified. Check your system for "
                                                             "viruses.\nRe-installing will solve the problem."),
                                      .icon = Prompter::Icon::Information,
                                      .buttons = Prompter::Buttons::Ok});
    }

    void showsTheTextReadOnly()
    {
        FakeUrlOpener urls;
        frmHlp window(QStringLiteral("line one\nline two"), urls);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Vistrel ReadMe"));
        auto* text1 = window.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QVERIFY(text1);
        QCOMPARE(text1->toPlainText(), QStringLiteral("line one\nline two"));
        QVERIFY(text1->isReadOnly());
        QCOMPARE(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // Typing into the read-only editor leaves the text unchanged.
        QTest::keyClicks(text1, QStringLiteral("typed"));
        QCOMPARE(text1->toPlainText(), QStringLiteral("line one\nline two"));
        // A caret, shown and moved by the keyboard, lets the text be read line by line.
        QVERIFY(text1->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        text1->moveCursor(QTextCursor::Start);
        // From the start, Down moves the caret to block 1, the second line, and the text still
        // stays as it was.
        QTest::keyClick(text1, Qt::Key_Down);
        QCOMPARE(text1->textCursor().blockNumber(), 1);
        QCOMPARE(text1->toPlainText(), QStringLiteral("line one\nline two"));
    }

    void linksOpenMailAndTheHelpPage_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("opened");
        // Each row gives the object name, the shown caption, the tooltip and the URL expected to
        // be opened; the e-mail gets a mailto scheme and the site an http scheme.
        QTest::newRow("lblEmail") << QStringLiteral("lblEmail") << QStringLiteral("vistrel@example.org")
                                  << QStringLiteral("Email Author") << QStringLiteral("mailto:vistrel@example.org");
        QTest::newRow("lblSite") << QStringLiteral("lblSite") << QStringLiteral("www.example.org/vistrel/help")
                                 << QStringLiteral("Online Help")
                                 << QStringLiteral("http://www.example.org/vistrel/help");
    }

    void linksOpenMailAndTheHelpPage()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(QString, opened);
        FakeUrlOpener urls;
        frmHlp window(QStringLiteral("text"), urls);
        window.show();
        auto* link = window.findChild<QLabel*>(label);
        QVERIFY(link);
        QCOMPARE(link->text(), caption);
        QCOMPARE(link->toolTip(), toolTip);
        // Both labels look like links: a pointing hand cursor and pure blue text.
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));

        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(urls.opened, std::vector<QString>{opened});

        // A link that cannot be opened reports nothing and leaves the window as it was.
        urls.result = false;
        // With the opener failing, the click is still passed to it, so two URLs are recorded, and
        // the window stays open.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(urls.opened.size(), 2u);
        QVERIFY(window.isVisible());
    }

    void closeButtonClosesTheWindow()
    {
        FakeUrlOpener urls;
        frmHlp window(QStringLiteral("text"), urls);
        window.show();
        auto* cmdClose = window.findChild<QPushButton*>(QStringLiteral("cmdClose"));
        QVERIFY(cmdClose);
        QCOMPARE(cmdClose->text(), QStringLiteral("&Close"));
        // Clicking hides the window without opening any URL.
        QTest::mouseClick(cmdClose, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(urls.opened.empty());
    }

    // The build tool: what it writes deciphers to its input, and a text that does not fit leaves
    // no file behind.
    void cipherToolRoundTrips()
    {
        QTemporaryDir folder;
        QByteArray text = shippedText();
        // Reversing keeps the length and the set of characters, so the text fits, while the round
        // trip is shown on a text other than the shipped one.
        std::reverse(text.begin(), text.end());
        const QString input = folder.filePath(QStringLiteral("in.txt"));
        // The Help subfolder does not exist yet; exit code 0 and a readable result show that the
        // tool creates it.
        const QString output = folder.filePath(QStringLiteral("Help/Tarnwick.dat"));
        writeFile(input, text);
        QCOMPARE(QProcess::execute(QStringLiteral(VISTREL_README_CIPHER), {input, output}), 0);
        const auto deciphered = readme::readReadmeFile(output.toStdString());
        QVERIFY(deciphered);
        QCOMPARE(QByteArray::fromStdString(*deciphered), text);
    }

    void cipherToolRefusesTextThatDoesNotFit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const QByteArray text = shippedText();
        // One character fewer or one more fails the length check; each reason is looked for as a
        // substring of the tool's standard error.
        QTest::newRow("one short") << text.left(text.size() - 1) << QStringLiteral("holds 5094 characters");
        QTest::newRow("one long") << text + " " << QStringLiteral("holds 5096 characters");
        QByteArray tab = text;
        // Index 2 is reported as column 3: lines and columns count from 1.
        tab[2] = '\t';
        QTest::newRow("tab") << tab << QStringLiteral("line 1, column 3");
        QByteArray crlf = text;
        crlf.replace(crlf.indexOf('\n'), 1, "\r");
        QTest::newRow("carriage return") << crlf << QStringLiteral("line 1, column 18");
        // Dropping two characters and adding the two UTF-8 bytes of é keeps the length, so the
        // character check is what fails; 195 is 0xc3, the first of those bytes.
        QByteArray accent = text.left(text.size() - 2) + "\xc3\xa9";
        QTest::newRow("non-ASCII") << accent << QStringLiteral("character code 195");
    }

    void cipherToolRefusesTextThatDoesNotFit()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("in.txt"));
        const QString output = folder.filePath(QStringLiteral("Tarnwick.dat"));
        writeFile(input, text);
        // An older file is put at the output first, so the last check shows that the tool removes
        // it rather than just never writing one.
        writeFile(output, "an older file");
        QProcess tool;
        tool.start(QStringLiteral(VISTREL_README_CIPHER), {input, output});
        QVERIFY(tool.waitForFinished());
        // A normal exit with a nonzero code tells a refusal apart from a crash.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QVERIFY(tool.exitCode() != 0);
        QVERIFY2(QString::fromUtf8(tool.readAllStandardError()).contains(reason), qPrintable(reason));
        QVERIFY(!QFile::exists(output));
    }
};

// QTEST_MAIN creates the application object that the widget cases need; the moc include supplies
// the meta-object for the slots.
QTEST_MAIN(ReadmeTest)
#include "ReadmeTest.moc"
