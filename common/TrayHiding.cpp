/*
 * Turns the facts of a window-state change into an ordered list of steps, which the resize handler
 * carries out, and places a shown window in its screen's corner.
 */
#include "TrayHiding.h"

#include <algorithm>

namespace vistrel {

std::vector<ResizeStep> minimizedSteps(const HidingFacts& facts)
{
    std::vector<ResizeStep> steps;
    if (facts.trayHost) {
        steps.push_back(ResizeStep::Hide);
    }
    steps.insert(steps.end(), {ResizeStep::AllowClose, ResizeStep::EmptyPicture, ResizeStep::BlankPreview});
    // Once the notice has been shown, the branch ends after the common steps. With a notification
    // area and showInfo "NO", that gives Hide, AllowClose, EmptyPicture and BlankPreview.
    if (facts.showInfo == kShowInfoShown) {
        return steps;
    }
    if (facts.trayNotice) {
        if (facts.balloons && facts.trayHost) {
            steps.push_back(ResizeStep::ShowBalloon);
        }
        steps.push_back(ResizeStep::WriteShowInfo);
    }
    steps.push_back(ResizeStep::SetTrayNotice);
    return steps;
}

std::vector<ResizeStep> shownSteps()
{
    return {ResizeStep::MoveToCorner, ResizeStep::SaveState, ResizeStep::ForbidClose, ResizeStep::RunListClick};
}

ScreenPoint bottomRightCorner(const ScreenRect& area, int width, int height)
{
    // For an area at x 0 that is 1000 wide and a window 1200 wide, 0 + 1000 - 1200 = -200, and the
    // max keeps x at 0.
    return {std::max(area.x, area.x + area.width - width), std::max(area.y, area.y + area.height - height)};
}

} // namespace vistrel
