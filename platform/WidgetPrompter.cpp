#include "WidgetPrompter.h"

#include "ProgramEnd.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace vistrel {

namespace {

// Keeps a box in front of its owner window when the owner comes to the screen after the box.
// On X11 the window manager stacks a box over the window it belongs to. A Wayland compositor
// knows the box's parent only from when the box is mapped, and a box shown while its owner was off
// the screen (a hidden start asking a question) has none: sway then puts the owner, mapped later,
// over the box. The box is mapped again once its owner is on the screen, as its child.
class OwnerFollower : public QObject
{
public:
    OwnerFollower(QDialog& box, QWidget* owner) : m_box(&box), m_owner(owner ? owner->window() : nullptr)
    {
        if (m_owner && QGuiApplication::platformName() != QLatin1String("xcb")) {
            m_owner->installEventFilter(this);
        }
    }
    ~OwnerFollower() override
    {
        if (m_owner) {
            m_owner->removeEventFilter(this);
        }
    }
    OwnerFollower(const OwnerFollower&) = delete;
    OwnerFollower& operator=(const OwnerFollower&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner && event->type() == QEvent::Show && m_box && m_box->isVisible()) {
            // The owner's window is made right after its show event, and is on the screen once the
            // compositor has shown it: then the box follows.
            QTimer::singleShot(0, this, [this] {
                if (m_owner && m_owner->windowHandle()) {
                    m_owner->windowHandle()->installEventFilter(this);
                }
            });
        } else if (m_owner && watched == m_owner->windowHandle() && event->type() == QEvent::Expose &&
                   m_owner->windowHandle()->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { mapAboveOwner(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void mapAboveOwner()
    {
        if (!m_box || !m_owner || !m_box->isVisible() || !m_owner->isVisible() || !m_box->windowHandle() ||
            !m_owner->windowHandle()) {
            return;
        }
        m_box->windowHandle()->setTransientParent(m_owner->windowHandle());
        m_box->hide();
        m_box->show();
        m_box->raise();
        m_box->activateWindow();
    }

    QPointer<QDialog> m_box;
    QPointer<QWidget> m_owner;
};

// Runs `box` modal to the whole program until it is answered, as QDialog::exec does, but in a
// loop of its own: hiding the box to map it again (OwnerFollower) would end exec's loop.
int runBox(QDialog& box, QWidget* owner)
{
    const OwnerFollower follower(box, owner);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    loop.exec(QEventLoop::DialogExec);
    return box.result();
}

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Critical:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    case Prompter::Icon::Exclamation:
        return QMessageBox::Warning;
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(Prompter::Buttons buttons)
{
    switch (buttons) {
    case Prompter::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Prompter::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompter::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

} // namespace

Prompter::Answer WidgetPrompter::message(QWidget* owner, const QString& title, const QString& text, Icon icon,
                                         Buttons buttons)
{
    if (programEndAnnounced()) {
        return closingAnswer(buttons);
    }
    QMessageBox box(boxIcon(icon), title, text, boxButtons(buttons), owner);
    if (buttons == Buttons::YesNo) {
        box.setEscapeButton(QMessageBox::No);
    }
    // The program's end closes the box as if it was dismissed.
    const ProgramEndWatch watch([&box] { box.done(QMessageBox::NoButton); });
    switch (runBox(box, owner)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        break;
    }
    return closingAnswer(buttons);
}

std::optional<QString> WidgetPrompter::input(QWidget* owner, const QString& title, const QString& prompt,
                                             const QString& defaultText)
{
    if (programEndAnnounced()) {
        return std::nullopt;
    }
    QInputDialog box(owner);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    box.setTextEchoMode(QLineEdit::Normal);
    const ProgramEndWatch watch([&box] { box.reject(); });
    if (runBox(box, owner) != QDialog::Accepted) {
        return std::nullopt;
    }
    return box.textValue();
}

} // namespace vistrel
