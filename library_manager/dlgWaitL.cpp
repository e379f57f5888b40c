/*
 * A modeless wait dialog with no Qt parent that stays above other windows and centres itself on
 * its screen each time it is shown or becomes active. Escape and close requests are ignored until
 * the owner sets allowExit, and the owner's top-level window becomes its transient parent only.
 */
#include "dlgWaitL.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace vistrel {

dlgWaitL::dlgWaitL(QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The owner is disabled while this dialog shows, and Qt disables the child widgets of a
    // disabled widget; so the owner is the window-manager parent only, not the Qt parent.
    setObjectName(QStringLiteral("dlgWaitL"));
    setWindowTitle(QStringLiteral(" "));
    setModal(false);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Please wait while processing..."), this);
    text->setObjectName(QStringLiteral("lblWait"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(icon);
    layout->addWidget(text);
    // Fixed at the layout's preferred size, so placeOnTop always centres the same frame.
    setFixedSize(sizeHint());

    if (owner != nullptr && owner->window()->windowHandle() != nullptr) {
        // winId() creates the native window, so windowHandle() below is no longer null.
        winId();
        windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
}

void dlgWaitL::reject()
{
    // Escape arrives here too, so without allowExit it does nothing.
    if (allowExit) {
        QDialog::reject();
    }
}

void dlgWaitL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeOnTop();
}

void dlgWaitL::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        placeOnTop();
    }
}

void dlgWaitL::closeEvent(QCloseEvent* event)
{
    if (allowExit) {
        event->accept();
    } else {
        event->ignore();
    }
}

void dlgWaitL::placeOnTop()
{
    const QScreen* screen = this->screen();
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        const QSize outer = frameGeometry().size();
        // For example, a 1920x1080 screen at 0,0 and a 300x100 frame give 810, 490.
        move(area.x() + area.width() / 2 - outer.width() / 2, area.y() + area.height() / 2 - outer.height() / 2);
    }
    raise();
    // repaint draws at once instead of waiting for an event loop that a long operation may not
    // serve.
    repaint();
}

} // namespace vistrel
