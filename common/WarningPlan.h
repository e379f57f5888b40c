#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// What the disclaimer launcher does for its argument text, compared exactly and case-sensitively.
struct WarningPlan
{
    // False only for the start at log-on, which shows nothing.
    bool showWindow = true;
    // The disclaimer closes by itself after kDisclaimerMilliseconds.
    bool closesByItself = false;
    // The start token handed to the main program once the disclaimer has gone, if any.
    std::optional<std::string> mainProgramToken;
    // The web address to open once the disclaimer has gone ("/s:" followed by a site name).
    std::optional<std::string> siteAddress;
};

inline constexpr int kDisclaimerMilliseconds = 8000;

// The disclaimer, five lines joined by CR LF.
inline constexpr std::string_view kDisclaimerText = "..::Warning::..\r\n\r\n\r\n\r\n";

WarningPlan warningPlan(std::string_view argumentText);

} // namespace vistrel
