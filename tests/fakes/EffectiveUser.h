#pragma once

#include <cstdlib>

#include <sys/types.h>
#include <unistd.h>

namespace vistrel::test {

// Root reads and writes any file whatever its permissions. A test that needs a folder it cannot
// list or write runs that step as another user: for the life of this object the effective user
// is `user` when the process runs as root (nothing changes otherwise).
class EffectiveUser
{
public:
    explicit EffectiveUser(uid_t user) : m_root(geteuid() == 0), m_switched(m_root && seteuid(user) == 0) {}
    ~EffectiveUser()
    {
        if (m_switched && seteuid(0) != 0) {
            std::abort(); // the rest of the tests would run as the wrong user
        }
    }
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;

    // False when running as root and the switch was refused: permissions cannot be tested then.
    bool permissionsApply() const { return !m_root || m_switched; }

private:
    bool m_root;
    bool m_switched;
};

inline constexpr uid_t kNobody = 65534;

} // namespace vistrel::test
