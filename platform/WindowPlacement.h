#pragma once

#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace vistrel {

// How much larger the user's text is than the usual 9 point desktop text (never less than 1): the
// factor by which a window laid out for the usual text grows so that its captions keep their room.
double userTextScale();

// The largest client area a window may have on its screen's free area, its frame (estimated)
// left out.
QSize roomOnScreen(const QWidget* window);

// The scale, at most `wanted`, at which a window whose client area is `design` at scale 1, with
// `fixedHeight` more that does not scale (a menu bar), fits the primary screen's free area with its
// frame. Where even scale 1 does not fit, the result is below 1.
double fittingScale(const QSize& design, int fixedHeight, double wanted);

// The place of a window's outer frame on `area`, the screen's free area: centred, and where it is
// larger than the area, its top-left corner (with the title bar) stays inside.
QRect placedOuterFrame(const QRect& area, const QSize& outerSize);
// `outerFrame` moved the least that brings it into `area`; its top-left corner first.
QRect keptOuterFrame(const QRect& area, const QRect& outerFrame);

// Makes `window` fit its screen's free area, frame included (estimated while the window manager has
// not framed it yet): a resizable window shrinks down to its minimum size; then the frame is
// centred in the area.
void fitIntoScreen(QWidget* window);

// Moves `window`, frame included, the least that brings it into its screen's free area, where it
// is placed already (a dialog over its owner).
void keepInScreen(QWidget* window);

// Runs `relayout` each time the user's text size changes while `window` lives (the desktop's
// settings change the application's font): once the change is through, and once for several
// changes in a row.
void followTextSize(QWidget* window, std::function<void()> relayout);

// A window laid out again for another text size: it takes `size` (its size for that text), within
// its screen's free area and above its minimum, and stays where the user put it, moved only as
// far as keeps it on the screen.
void resizeForText(QWidget* window, const QSize& size);

} // namespace vistrel
