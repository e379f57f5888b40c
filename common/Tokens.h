#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// Command-line tokens by which the programs of the system start one another.
namespace tokens {
inline constexpr std::string_view kMainStart = "~~..::zorp::..~~";
inline constexpr std::string_view kMainStartSlash = "/~~..::zorp::..~~";
inline constexpr std::string_view kMainStartMinimized = "/~~..::zorp::..~~min";
inline constexpr std::string_view kLibraryManager = "..::oqkr::..SfcipwBelpEjxm";
inline constexpr std::string_view kReadme = "~~..::oqed::..~~Jorts";
inline constexpr std::string_view kWarningWelcome = "-w";
inline constexpr std::string_view kWarningMinimized = "/m";
inline constexpr std::string_view kLicenceView = "~~..::zorp::..~~`";
inline constexpr std::string_view kSearchPrefix = "/s:";
} // namespace tokens

// The main program accepts exactly one of its three start tokens as the whole argument text.
bool isMainStartToken(std::string_view argumentText);
bool isMinimizedStart(std::string_view argumentText);
// The library manager looks only at the beginning of its argument text.
bool hasLibraryManagerToken(std::string_view argumentText);
bool isReadmeToken(std::string_view argumentText);

// The argument text of a program: argv[1..] joined by single blanks.
std::string argumentText(int argc, const char* const* argv);

} // namespace vistrel
