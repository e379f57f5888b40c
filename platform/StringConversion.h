#pragma once

#include <QString>

#include <string_view>

namespace vistrel {

// The UTF-8 text that the standard-C++ layer holds (a std::string, a string_view or a literal) as
// a QString.
inline QString fromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace vistrel
