#include "TrayController.h"

#include "main/core/WallpaperCore.h"

#include "common/Product.h"
#include "common/TrayHiding.h"
#include "platform/StringConversion.h"
#include "platform/WindowHints.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vistrel {

namespace {

TrayIcon::MessageIcon messageIcon(int eIcon)
{
    switch (eIcon) {
    case 1:
        return TrayIcon::MessageIcon::Information;
    case 2:
        return TrayIcon::MessageIcon::Warning;
    case 3:
        return TrayIcon::MessageIcon::Critical;
    default:
        return TrayIcon::MessageIcon::NoIcon;
    }
}

} // namespace

TrayController::TrayController(TrayIcon* tray, WallpaperCore& core, QWidget* window, QMenu* mnuTray)
    : QObject(window), m_tray(tray), m_core(core), m_window(window), m_mnuTray(mnuTray)
{
    connect(&m_core, &WallpaperCore::showRequested, this, &TrayController::showWindow);
    connect(&m_core, &WallpaperCore::hideRequested, this, &TrayController::hideWindow);
    connect(&m_core, &WallpaperCore::trayIconWanted, this, &TrayController::Update);
    if (m_mnuTray && m_mnuTray->defaultAction()) {
        connect(m_mnuTray->defaultAction(), &QAction::triggered, this, &TrayController::openMainWindow);
    }
    // The window's changes of state and its first showing, before the window's own handling.
    if (m_window) {
        m_window->installEventFilter(this);
    }
    // Balloons are there when the notification area shows messages.
    if (m_tray) {
        m_balloons = m_tray->showsMessages();
        m_tray->setActivationHandler([this](TrayIcon::Activation activation) { onActivated(activation); });
        // Hosts that show the icon's menu themselves get the tray menu, item for item.
        if (m_mnuTray) {
            m_tray->setMenu(m_mnuTray);
        }
        // The host is followed by its own events: nothing wakes the program while it is idle.
        m_tray->setHostChangedHandler([this] { onHostChanged(); });
    }
    m_core.setTrayAvailable(hostAvailable());
}

void TrayController::Update(bool IconOn)
{
    if (!m_window || !m_tray) {
        return;
    }
    m_iconOn = IconOn;
    if (IconOn) {
        m_tray->add(m_window->windowIcon(), fromStd(product::kTitle));
    } else {
        m_tray->remove();
    }
}

void TrayController::ShowBalloonTip(const QString& sMessage, const QString& sTitle, int eIcon, int lTimeOutMs)
{
    if (!m_balloons || !m_tray) {
        return;
    }
    m_tray->showMessage(sTitle, sMessage, messageIcon(eIcon), lTimeOutMs);
}

void TrayController::onHostChanged()
{
    m_core.setTrayAvailable(hostAvailable());
    // After the window unloaded, the icon stays away.
    if (!m_iconOn) {
        return;
    }
    Update(true);
    // A window hidden in a tray that went away could no longer be brought back: it waits in the
    // task list, minimized, until the user or a new tray's icon restores it.
    if (m_window && !m_window->isVisible() && !hostAvailable()) {
        m_window->showMinimized();
    }
}

void TrayController::onWindowStateChanged()
{
    if (!m_window) {
        return;
    }
    const bool minimized = m_window->isMinimized();
    std::string showInfo;
    if (minimized) {
        showInfo = m_core.trayNoticeRecord();
    }
    const auto steps =
        minimized ? minimizedSteps({showInfo, m_core.trayNoticeDue(), m_balloons, hostAvailable()}) : shownSteps();
    for (const ResizeStep step : steps) {
        switch (step) {
        case ResizeStep::Hide:
            m_window->hide();
            break;
        case ResizeStep::AllowClose:
            m_core.setWindowMayClose(true);
            break;
        case ResizeStep::EmptyPicture:
            emit emptyPictureRequested();
            break;
        case ResizeStep::BlankPreview:
            emit blankPreviewRequested();
            break;
        case ResizeStep::ShowBalloon:
            ShowBalloonTip(fromStd(m_tray && m_tray->hostShowsMenu() ? kTrayNoticeTextClick : kTrayNoticeText),
                           fromStd(product::kTitle), 1, kTrayNoticeTimeoutMs);
            break;
        case ResizeStep::WriteShowInfo:
            m_core.recordTrayNoticeShown();
            break;
        case ResizeStep::SetTrayNotice:
            m_core.setTrayNoticeDue(true);
            break;
        case ResizeStep::MoveToCorner:
            moveToCorner();
            break;
        case ResizeStep::SaveState:
            saveState();
            break;
        case ResizeStep::ForbidClose:
            m_core.setWindowMayClose(false);
            break;
        case ResizeStep::RunListClick:
            emit listClickRequested();
            break;
        }
    }
}

void TrayController::onFirstShow()
{
    if (!m_window || m_window->isMinimized()) {
        return;
    }
    moveToCorner();
    saveState();
    m_core.setWindowMayClose(false);
}

void TrayController::moveToCorner()
{
    // A window coming back from the tray was withdrawn: the window manager frames it anew when
    // it maps it, which may come after this move. The corner is then computed again as the window
    // shows and moves, until it was computed with the frame known on a window on the screen.
    m_cornerRetries = placeInCorner() ? 0 : kCornerRetries;
    if (m_cornerRetries > 0 && m_window->windowHandle()) {
        m_window->windowHandle()->installEventFilter(this);
    }
}

bool TrayController::placeInCorner()
{
    const QScreen* screen = m_window->screen();
    if (!screen) {
        return true;
    }
    const QRect area = screen->availableGeometry();
    // The frame is placed through the client's own position, from the frame's extents as the
    // window manager gives them: Qt's idea of where the frame is may be behind the window
    // manager while it frames the window, and a move of the frame would then land where Qt
    // thought the frame was. Before the window is framed the extents are none, and the place
    // is computed again once they are known.
    const QWindow* handle = m_window->windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    const QRect client = m_window->geometry();
    const ScreenPoint corner = bottomRightCorner({area.x(), area.y(), area.width(), area.height()},
                                                 client.width() + margins.left() + margins.right(),
                                                 client.height() + margins.top() + margins.bottom());
    const QPoint place(corner.x + margins.left(), corner.y + margins.top());
    if (client.topLeft() != place) {
        m_window->setGeometry(QRect(place, client.size()));
    }
    return !handle || (handle->isExposed() && !margins.isNull());
}

bool TrayController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window && watched == m_window) {
        if (event->type() == QEvent::WindowStateChange) {
            onWindowStateChanged();
        } else if (event->type() == QEvent::Show && !m_shownOnce && !event->spontaneous()) {
            m_shownOnce = true;
            onFirstShow();
        }
        return QObject::eventFilter(watched, event);
    }
    const bool placing =
        event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (placing && m_cornerRetries > 0 && m_window && watched == m_window->windowHandle() &&
        m_window->windowHandle()->isExposed()) {
        --m_cornerRetries;
        // The user's own moves and states are left alone.
        if (m_window->windowState() != Qt::WindowNoState || placeInCorner()) {
            m_cornerRetries = 0;
        }
        if (m_cornerRetries == 0) {
            watched->removeEventFilter(this);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrayController::saveState()
{
    m_savedState = m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void TrayController::hideWindow()
{
    if (!m_window) {
        return;
    }
    // A window that goes into the tray is hidden before it is minimized: asked to minimize while
    // still on the screen, the window manager would minimize it again when it next comes back.
    if (hostAvailable()) {
        m_window->hide();
    }
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
}

void TrayController::openMainWindow()
{
    if (!m_window) {
        return;
    }
    restore(m_window->isMinimized() ? m_savedState : m_window->windowState());
}

void TrayController::showWindow()
{
    if (!m_window) {
        return;
    }
    if (m_window->isMinimized() || !m_window->isVisible()) {
        restore(Qt::WindowNoState);
        return;
    }
    m_window->raise();
    m_window->activateWindow();
    raiseModal();
}

void TrayController::raiseModal()
{
    // A box or dialog that holds the program stays above the window it belongs to, and keeps
    // the keyboard.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_window) {
        modal->raise();
        modal->activateWindow();
    }
}

void TrayController::restore(Qt::WindowStates state)
{
    // Hidden into the tray, the window was minimized while off the screen; it must not come back
    // minimized because the window manager read what that left behind.
    clearMinimizedHints(m_window->windowHandle());
    m_window->setWindowState(state);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    raiseModal();
}

void TrayController::onActivated(TrayIcon::Activation activation)
{
    // The icon answers only while the window is hidden. A window manager that is slow to answer
    // may leave Qt's idea of the state behind the hiding, so a window off the screen counts as
    // hidden whatever its state says: otherwise it could never be brought back.
    if (!m_window || (!m_window->isMinimized() && m_window->isVisible())) {
        return;
    }
    switch (activation) {
    case TrayIcon::Activation::DoubleClick:
    case TrayIcon::Activation::Activate:
        restore(Qt::WindowNoState);
        break;
    case TrayIcon::Activation::Context:
        // The menu grabs the mouse and keyboard itself, so the hidden window need not be
        // brought to the front first.
        if (m_mnuTray) {
            m_mnuTray->popup(QCursor::pos(), m_mnuTray->defaultAction());
        }
        break;
    case TrayIcon::Activation::Click:
    case TrayIcon::Activation::MiddleClick:
        break;
    }
}

} // namespace vistrel
