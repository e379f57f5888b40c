#pragma once

#include "common/Product.h"
#include "platform/StringConversion.h"

#include <QString>

namespace vistrel {

// The main window's title, which its boxes carry too.
inline QString titleText()
{
    return fromStd(product::kTitle);
}

} // namespace vistrel
