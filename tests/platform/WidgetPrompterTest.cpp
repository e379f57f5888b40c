#include "platform/WidgetPrompter.h"

#include "platform/ProcessLauncher.h"
#include "platform/ProgramEnd.h"
#include "tests/fakes/FakePlatform.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vistrel {
namespace {

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

// Runs `act` on the modal box once it is up; the box is shown by the code under test.
template <typename Box> void whenBoxShows(std::function<void(Box*)> act)
{
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        if (box) {
            act(box);
        } else if (QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();
        }
    });
}

struct BoxCase
{
    Icon icon;
    Buttons buttons;
    QMessageBox::Icon shownIcon;
    QMessageBox::StandardButtons shownButtons;
    QMessageBox::StandardButton pressed; // NoButton: the box is closed with Escape
    Answer expected;
};

TEST(WidgetPrompterTest, showsIconAndButtonsAndReturnsThePressedOne)
{
    const std::vector<BoxCase> cases = {
        {Icon::Critical, Buttons::Ok, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         Answer::Yes},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         Answer::No},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::NoButton, Answer::No},
        {Icon::Exclamation, Buttons::OkCancel, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Ok, Answer::Ok},
        {Icon::Exclamation, Buttons::OkCancel, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::NoButton, Answer::Cancel},
        {Icon::Information, Buttons::Ok, QMessageBox::Information, QMessageBox::Ok, QMessageBox::NoButton, Answer::Ok},
        {Icon::None, Buttons::Ok, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, Answer::Ok},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases.data()));
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        whenBoxShows<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            if (c.pressed == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.pressed)->click();
            }
        });
        WidgetPrompter prompter;
        EXPECT_EQ(prompter.message(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Some text"), c.icon, c.buttons),
                  c.expected);
        EXPECT_EQ(title, QStringLiteral("Vistrel"));
        EXPECT_EQ(text, QStringLiteral("Some text"));
        EXPECT_EQ(icon, c.shownIcon);
        EXPECT_EQ(buttons, c.shownButtons);
    }
}

TEST(WidgetPrompterTest, inputReturnsTypedTextOrNothing)
{
    WidgetPrompter prompter;
    QString shownDefault;
    whenBoxShows<QInputDialog>([&](QInputDialog* box) {
        shownDefault = box->textValue();
        box->setTextValue(QStringLiteral("typed"));
        box->accept();
    });
    EXPECT_EQ(prompter.input(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Name:"), QStringLiteral("old")),
              QStringLiteral("typed"));
    EXPECT_EQ(shownDefault, QStringLiteral("old"));

    whenBoxShows<QInputDialog>([](QInputDialog* box) { box->reject(); });
    EXPECT_EQ(prompter.input(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Name:"), QStringLiteral("old")),
              std::nullopt);
}

// The program's end, once announced, lasts for the rest of the process: it is looked at in a child
// process of its own, which exits 0 when every check held and says on standard error which did not.
void announcedEndGivesWay()
{
    QStringList failed;
    const auto check = [&failed](bool held, const char* what) {
        if (!held) {
            failed << QString::fromUtf8(what);
        }
    };
    WidgetPrompter prompter;

    // A box is open, and over it a wait for a companion that runs on (the library manager started
    // from the box's answer): the end comes during the wait. The wait stops waiting, and the box
    // closes as if dismissed.
    bool firstShown = false;
    bool waitReturned = false;
    test::FakeProcessLauncher launcher;
    int polls = 0;
    launcher.onPoll = [&polls](qint64) {
        // The first look is before the wait begins; the second is from within it.
        if (++polls == 2) {
            announceProgramEnd();
        }
    };
    QTimer::singleShot(0, [&] {
        firstShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        const qint64 pid = launcher.start("/companion", {});
        waitForExit(launcher, pid);
        waitReturned = launcher.isRunning(pid);
    });
    const Answer first =
        prompter.message(nullptr, QStringLiteral("Vistrel"), QStringLiteral("There are no wallpapers in the library."),
                         Icon::Question, Buttons::YesNo);
    check(firstShown, "the first box was shown");
    check(waitReturned, "the wait returned while the companion runs");
    check(first == Answer::No, "the open box answered No");

    // Later boxes and input boxes answer at once, without being shown. One that is shown anyway
    // is closed by a guard after a while, and counted.
    int shownLater = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++shownLater;
            box->close();
        }
    });
    guard.start(2000);
    check(prompter.message(nullptr, QStringLiteral("Vistrel"), QStringLiteral("Exit?"), Icon::None,
                           Buttons::OkCancel) == Answer::Cancel,
          "a later box answered Cancel");
    check(!prompter.input(nullptr, QStringLiteral("Browse"), QStringLiteral("Site:"), QStringLiteral("x")),
          "a later input box gave nothing");
    check(shownLater == 0, "no later box was shown");

    // A later wait does not begin.
    launcher.onPoll = nullptr;
    const qint64 pid = launcher.start("/companion", {});
    waitForExit(launcher, pid);
    check(launcher.isRunning(pid), "a later wait returned at once");

    for (const QString& what : failed) {
        std::fprintf(stderr, "did not hold: %s\n", qPrintable(what));
    }
    // Ended at once, without the application's teardown: the leak checker of a sanitizer build
    // would otherwise count what the libraries below Qt keep until then.
    std::fflush(stderr);
    std::_Exit(failed.isEmpty() ? 0 : 1);
}

TEST(WidgetPrompterTest, boxesAndWaitsGiveWayToTheProgramsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(announcedEndGivesWay(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vistrel
