#include "LinuxUserAccount.h"

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace vistrel {

namespace {

constexpr qsizetype kMaxNameBytes = 99;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length a UTF-8 lead byte announces; 1 for ASCII and for bytes that cannot start a character.
qsizetype sequenceLength(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0xF0 && value <= 0xF7) {
        return 4;
    }
    if (value >= 0xE0) {
        return value <= 0xEF ? 3 : 1;
    }
    if (value >= 0xC0) {
        return 2;
    }
    return 1;
}

} // namespace

QString cutUserName(QByteArrayView login)
{
    const qsizetype nul = login.indexOf('\0');
    if (nul >= 0) {
        login = login.first(nul);
    }
    if (login.size() > kMaxNameBytes) {
        // Find where the character holding the last byte that fits begins; drop it if it runs past the cut.
        qsizetype start = kMaxNameBytes - 1;
        while (start > kMaxNameBytes - 4 && isContinuationByte(login[start])) {
            --start;
        }
        const bool fits = isContinuationByte(login[start]) || start + sequenceLength(login[start]) <= kMaxNameBytes;
        login = login.first(fits ? kMaxNameBytes : start);
    }
    return QString::fromUtf8(login);
}

QString LinuxUserAccount::userName() const
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
    // Entries from a directory service can outgrow the suggested size; ERANGE asks for a larger buffer.
    for (; size <= 1024 * 1024; size *= 2) {
        std::vector<char> buffer(size);
        struct passwd entry = {};
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
            break;
        }
        return cutUserName(QByteArrayView(found->pw_name));
    }
    // A user id without a passwd entry (a container, a directory service that is down) still
    // needs a name that stays the same from one start to the next: the number itself.
    return QString::number(::geteuid());
}

} // namespace vistrel
