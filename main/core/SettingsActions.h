#pragma once

#include "common/SettingsDialogRules.h"

#include <QString>

#include <string>

namespace vistrel {

// The core as the settings dialog drives it: the dialog reads its values when it opens, stops the
// automatic change while "OK" checks the choice, and then puts the choice in force and saves it.
// The program's core answers it.
class SettingsActions
{
public:
    virtual ~SettingsActions() = default;

    // Whether the change timer runs now.
    virtual bool autoChangeRunning() const = 0;
    // Stops and starts the change timer again, without switching the change off or on; the
    // minutes already counted are kept.
    virtual void pauseAutoChange() = 0;
    virtual void resumeAutoChange() = 0;
    // Switches the change on, with `interval` in minutes, or off; the choice is not stored here.
    virtual void putAutoChangeInForce(bool on, const std::string& interval) = 0;
    // What the dialog shows when it opens, read afresh with the choices not saved yet.
    virtual SettingsDialogLoad dialogSettings() const = 0;
    // The writes of the dialog's "OK" (see settingsOkPlan), saved in the background; a save that
    // fails is told once, as every failed save of the settings is.
    virtual void saveDialogSettings(const SettingsOkPlan& plan) = 0;
    // Whether the session has several monitors, and whether each of them gets a picture of its own
    // at each automatic change (stored at once).
    virtual bool severalMonitors() const { return false; }
    virtual bool eachMonitorChanges() const { return false; }
    virtual void setEachMonitorChanges(bool each) { (void)each; }
    // Whether the start at log-on entry names this installation's programs.
    virtual bool startsAtLogOn() const = 0;
    // Writes the start at log-on entry, or removes it; why that failed, empty when it is done.
    virtual QString setStartAtLogOn(bool on) = 0;

protected:
    SettingsActions() = default;
    SettingsActions(const SettingsActions&) = default;
    SettingsActions& operator=(const SettingsActions&) = default;
};

} // namespace vistrel
