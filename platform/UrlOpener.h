#pragma once

#include <QString>

namespace vistrel {

// Opens a file or an address with the user's preferred application (browser, mail program, viewer).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QString& urlOrPath) = 0;
};

} // namespace vistrel
