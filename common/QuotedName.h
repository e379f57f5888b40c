#pragma once

#include <string>
#include <string_view>

namespace vistrel {

// A name in double quotes, as the programs' messages show a file. Built by appending: GCC 12 at -O3
// takes `"\"" + name` for an overlapping copy and warns (-Wrestrict) in every caller.
inline std::string quotedName(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    quoted += name;
    quoted += '"';
    return quoted;
}

} // namespace vistrel
