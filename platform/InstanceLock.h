#pragma once

#include <QString>

namespace vistrel {

// A named lock that one process at a time can hold, released when that process ends in any way.
class InstanceLock
{
public:
    enum class State
    {
        Acquired,
        AlreadyExists,
        Failed
    };

    virtual ~InstanceLock() = default;
    // Takes the lock `name` (for example "KelvoMutex") and holds it for the life of this object.
    virtual State acquire(const QString& name) = 0;
    virtual void release() = 0;
    // After acquire() gave Failed: why, in words for the user (which folder, what was wrong).
    virtual QString failureReason() const { return QString(); }
    // Whether a process holds the lock `name` now, asked without taking it: a program starting
    // at that moment is not turned away.
    virtual bool isHeld(const QString& /*name*/) { return false; }
};

} // namespace vistrel
