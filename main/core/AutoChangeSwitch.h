#pragma once

#include <string>

namespace vistrel {

// The automatic change as the settings dialog drives it: the dialog stops the change while "OK"
// checks the choice, and then puts the choice in force. The program's session answers it.
class AutoChangeSwitch
{
public:
    virtual ~AutoChangeSwitch() = default;

    // Whether the change timer runs now.
    virtual bool autoChangeRunning() const = 0;
    // Stops and starts the change timer again, without switching the change off or on; the
    // minutes already counted are kept.
    virtual void pauseAutoChange() = 0;
    virtual void resumeAutoChange() = 0;
    // Switches the change on, with `interval` in minutes, or off; the choice is not stored here.
    virtual void putAutoChangeInForce(bool on, const std::string& interval) = 0;

protected:
    AutoChangeSwitch() = default;
    AutoChangeSwitch(const AutoChangeSwitch&) = default;
    AutoChangeSwitch& operator=(const AutoChangeSwitch&) = default;
};

} // namespace vistrel
