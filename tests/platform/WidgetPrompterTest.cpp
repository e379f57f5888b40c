#include "platform/WidgetPrompter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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

} // namespace
} // namespace vistrel
