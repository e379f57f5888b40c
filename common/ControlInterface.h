#pragma once

#include <string_view>

namespace vistrel::controlinterface {

// Where the running main program is found on the session bus, for Kelvore, which serves it, and
// for the `vistrel` command, which calls it (described by main/org.example.vistrel1.xml).
inline constexpr std::string_view kService = "org.example.vistrel";
inline constexpr std::string_view kPath = "/org/example/vistrel";
inline constexpr std::string_view kInterface = "org.example.vistrel1";
// Every error of the interface's own is named with this prefix and the result's name.
inline constexpr std::string_view kErrorPrefix = "org.example.vistrel1.Error.";

} // namespace vistrel::controlinterface
