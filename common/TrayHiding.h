#pragma once

#include <string_view>
#include <vector>

namespace vistrel {

// What the main window does when its state changes (the resize handler), in the order it does it.
enum class ResizeStep
{
    // Minimized: into the tray. A hidden window is on no task list, and a shown one is on it again.
    Hide,
    AllowClose,
    EmptyPicture,
    BlankPreview,
    ShowBalloon,
    WriteShowInfo,
    SetTrayNotice,
    // Any other state: back on the screen.
    MoveToCorner,
    SaveState,
    ForbidClose,
    RunListClick,
};

// What the minimized branch depends on: the stored `showInfo`, the tray-notice flag, whether the
// notification area shows balloons, and whether the session has a notification area at all.
struct HidingFacts
{
    std::string_view showInfo;
    bool trayNotice = false;
    bool balloons = false;
    bool trayHost = false;
};

// The minimized branch. Without a notification area the window stays minimized in the task list
// (hidden there, nothing could bring it back) and no balloon shows; `showInfo` is written all the same.
std::vector<ResizeStep> minimizedSteps(const HidingFacts& facts);

// The branch of every other state: normal or maximized.
std::vector<ResizeStep> shownSteps();

// The value of `showInfo` once the notice has been shown, and the notice itself: on an XEmbed
// tray the double-click opens the window, on a StatusNotifierItem host the host's click does.
inline constexpr std::string_view kShowInfoShown = "NO";
inline constexpr std::string_view kTrayNoticeText =
    "Vistrel is running in the system tray.\r\nDouble Click on this icon to open Vistrel.";
inline constexpr std::string_view kTrayNoticeTextClick =
    "Vistrel is running in the system tray.\r\nClick on this icon to open Vistrel.";
inline constexpr int kTrayNoticeTimeoutMs = 30000;

struct ScreenPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The top-left that puts a window of `width` x `height` (frame included) in the bottom-right
// corner of `area`, the available part of its screen. A window larger than the area keeps its
// top-left corner on the area instead of leaving the screen.
ScreenPoint bottomRightCorner(const ScreenRect& area, int width, int height);

} // namespace vistrel
