/*
 * Builds the launcher's plan from its argument. The minimized start hides the window and the
 * welcome start closes by itself, each handing the main program a start token. The search prefix
 * gives a site address, and any other text keeps the defaults.
 */
#include "WarningPlan.h"

#include "SiteAddress.h"
#include "Tokens.h"

namespace vistrel {

WarningPlan warningPlan(std::string_view argumentText)
{
    WarningPlan plan;
    if (argumentText == tokens::kWarningMinimized) {
        plan.showWindow = false;
        plan.mainProgramToken = std::string(tokens::kMainStartMinimized);
    } else if (argumentText == tokens::kWarningWelcome) {
        plan.closesByItself = true;
        plan.mainProgramToken = std::string(tokens::kMainStart);
    } else if (argumentText.starts_with(tokens::kSearchPrefix)) {
        plan.siteAddress = siteAddress(argumentText.substr(tokens::kSearchPrefix.size()));
    }
    return plan;
}

} // namespace vistrel
