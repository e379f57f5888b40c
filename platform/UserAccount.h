#pragma once

#include <QString>

namespace vistrel {

class UserAccount
{
public:
    virtual ~UserAccount() = default;
    // The login name of the user, as a buffer of 100 characters would hold it (at most 99 bytes,
    // never half a character); empty when it cannot be found.
    virtual QString userName() const = 0;
};

} // namespace vistrel
