#pragma once

#include "UserAccount.h"

#include <QByteArrayView>
#include <QString>

namespace vistrel {

// The login name of the effective user, from the password database.
class LinuxUserAccount : public UserAccount
{
public:
    QString userName() const override;
};

// What a 100-byte, NUL-filled name buffer keeps of `login`: the bytes before the first NUL, at most
// 99 of them, and never the first part of a UTF-8 character that does not fit.
QString cutUserName(QByteArrayView login);

} // namespace vistrel
