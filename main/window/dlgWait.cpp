/*
 * Builds a small tool window showing an icon and a loading message, kept above other windows and
 * centred on its screen each time it is shown. Close requests and Escape are both checked against
 * allowExit.
 */
#include "dlgWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace vistrel {

dlgWait::dlgWait(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dlgWait"));
    setWindowTitle(QStringLiteral(" "));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Loading wallpaper list..."), this);
    text->setObjectName(QStringLiteral("lblWait"));
    layout->addWidget(picture);
    layout->addWidget(text);
    // The dialog takes its layout's fixed size, so width() and height() are settled before
    // placeOnTop centres it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    allowExit = false;
}

void dlgWait::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeOnTop();
}

void dlgWait::placeOnTop()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->geometry();
        // The whole screen is used, not its free area: on a 1920x1080 screen at the origin, a
        // 300x60 box lands at (810, 510).
        move(area.width() / 2 - width() / 2 + area.left(), area.height() / 2 - height() / 2 + area.top());
    }
    raise();
    // repaint() draws at once rather than queuing an update, so the box shows even while the
    // thread is busy afterwards.
    repaint();
}

void dlgWait::closeEvent(QCloseEvent* event)
{
    if (allowExit) {
        event->accept();
    } else {
        event->ignore();
    }
}

void dlgWait::keyPressEvent(QKeyEvent* event)
{
    // Escape would otherwise reject the dialog past the close check.
    if (event->key() == Qt::Key_Escape && !allowExit) {
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vistrel
