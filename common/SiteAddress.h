#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel {

// The address to open for a web-site name that the user typed, or nothing when the text is not
// plainly a web site. Accepted: a host name with an optional port and path ("www.example.org/x",
// opened as "http://www.example.org/x"), or an "http://" or "https://" address. Refused: any other
// scheme, text that starts with "-", control characters, blanks or other odd characters inside the
// host, and credentials before the host. Blanks around the text are ignored; characters of the
// path that an address cannot hold as they are (blanks, non-ASCII bytes, quotes) are percent-encoded.
std::optional<std::string> siteAddress(std::string_view siteText);

} // namespace vistrel
