/*
 * Sizes and places top-level windows against their screen's free area, allowing for the window
 * manager's frame. Two helpers find the screen (falling back to the primary one) and the frame
 * margins (the real ones once the window is shown and framed, else a fixed allowance).
 * fitIntoScreen, keepInScreen and resizeForText combine them with keptOuterFrame and
 * placedOuterFrame, which work on outer-frame rectangles. followTextSize attaches a child filter
 * object that folds a window's font change events into one deferred call of the given relayout
 * function.
 */
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vistrel {

namespace {

// The text size that maps to scale 1: an 11 point font gives 11 / 9 ≈ 1.22.
constexpr double kUsualTextPoints = 9.0;

// What a window manager's title bar and borders take, at most, before the frame is known.
const QMargins kFrameAllowance(4, 32, 4, 4);

// May still return null when the application has no screen at all; every caller checks.
const QScreen* screenOf(const QWidget* window)
{
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QMargins frameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    // A hidden or not yet created window has no frame from the window manager, and null margins
    // also mean none is known yet, so the allowance is used in both cases.
    if (handle && window->isVisible()) {
        const QMargins known = handle->frameMargins();
        if (!known.isNull()) {
            return known;
        }
    }
    return kFrameAllowance;
}

} // namespace

double userTextScale()
{
    const QFont font = QApplication::font();
    // A font given in pixels has no point size of its own; its metrics tell it.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    // The floor at 1 means smaller text never shrinks a window: 7 points gives 7 / 9 ≈ 0.78, which
    // becomes 1.
    return std::max(1.0, points / kUsualTextPoints);
}

QSize roomOnScreen(const QWidget* window)
{
    const QScreen* screen = screenOf(window);
    if (!screen) {
        // With no screen there is no limit, so a later boundedTo leaves the size as it is.
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const QMargins frame = frameMargins(window);
    const QRect area = screen->availableGeometry();
    return QSize(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
}

// Uses the primary screen and the fixed allowance because the window may not exist yet. Example:
// area 1920x1040, fixedHeight 24, design 1000x800, wanted 1.5: width 1912 / 1000 = 1.912, height
// (1040 - 36 - 24) / 800 = 1.225, so the result is 1.225.
double fittingScale(const QSize& design, int fixedHeight, double wanted)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || design.isEmpty()) {
        return wanted;
    }
    const QRect area = screen->availableGeometry();
    const int width = area.width() - kFrameAllowance.left() - kFrameAllowance.right();
    const int height = area.height() - kFrameAllowance.top() - kFrameAllowance.bottom() - fixedHeight;
    // A screen smaller than the allowance plus the fixed height gives no usable ratio, so the
    // wanted scale is returned unchanged.
    if (width <= 0 || height <= 0) {
        return wanted;
    }
    return std::min(
        {wanted, static_cast<double>(width) / design.width(), static_cast<double>(height) / design.height()});
}

QRect keptOuterFrame(const QRect& area, const QRect& outerFrame)
{
    QRect frame = outerFrame;
    // QRect::right() is inclusive, hence the + 1. The inner min pulls the right edge inside; the
    // outer max wins when the frame is wider than the area, keeping the left edge inside. Area
    // 0..1919, width 2000 at x 100: min(100, -80) = -80, max(0, -80) = 0.
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return frame;
}

QRect placedOuterFrame(const QRect& area, const QSize& outerSize)
{
    QRect frame(QPoint(), outerSize);
    // Centring first and clamping after means a frame larger than the area ends with its top-left
    // corner at the area's corner.
    frame.moveCenter(area.center());
    return keptOuterFrame(area, frame);
}

void fitIntoScreen(QWidget* window)
{
    const QScreen* screen = screenOf(window);
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    // Below its minimum a window would cut its controls: it is then as small as it can be.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    // The minimum is applied last, so it wins over the room: a window whose minimum exceeds the
    // screen stays larger than the area.
    const QSize client = window->size().boundedTo(room).expandedTo(minimum);
    if (client != window->size()) {
        window->resize(client);
    }
    const QSize outer(window->width() + frame.left() + frame.right(), window->height() + frame.top() + frame.bottom());
    // A window's position is its frame's.
    window->move(placedOuterFrame(area, outer).topLeft());
}

void keepInScreen(QWidget* window)
{
    const QScreen* screen = screenOf(window);
    if (!screen) {
        return;
    }
    const QMargins frame = frameMargins(window);
    // geometry() is the client area; adding the margins gives the outer frame, whose kept top-left
    // is the position move() takes.
    const QRect outer = window->geometry().marginsAdded(frame);
    const QRect kept = keptOuterFrame(screen->availableGeometry(), outer);
    if (kept != outer) {
        window->move(kept.topLeft());
    }
}

namespace {

// Follows the font of one window: the window's own font follows the application's unless the
// window set one, so its FontChange tells a change of the user's text.
class TextSizeFollower : public QObject
{
public:
    TextSizeFollower(QWidget* window, std::function<void()> relayout)
        : QObject(window), m_window(window), m_relayout(std::move(relayout))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_pending folds a burst of events into one zero-delay timer, which runs only after the
        // queued events, so the relayout sees the final font.
        if (watched == m_window &&
            (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                // The QPointer becomes null if the window was deleted before the timer fired, and
                // then nothing is run.
                if (m_window) {
                    m_relayout();
                }
            });
        }
        // Never consumes the event, so the window still handles its own font change.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_relayout;
    bool m_pending = false;
};

} // namespace

void followTextSize(QWidget* window, std::function<void()> relayout)
{
    // The window is the follower's QObject parent and deletes it, so no pointer needs to be kept.
    new TextSizeFollower(window, std::move(relayout));
}

void resizeForText(QWidget* window, const QSize& size)
{
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    // The same bounds as fitIntoScreen, but applied to the requested size rather than the current
    // one; the minimum wins over the screen.
    const QSize client = size.boundedTo(roomOnScreen(window)).expandedTo(minimum);
    if (client != window->size()) {
        window->resize(client);
    }
    keepInScreen(window);
}

} // namespace vistrel
