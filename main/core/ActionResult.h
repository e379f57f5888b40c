#pragma once

#include <QString>

#include <functional>

namespace vistrel {

// How an action asked for from outside the window (the bus) ended. The core reports these;
// the bus face turns all but `Done` into an error of its own.
enum class ActionResult
{
    Done,
    NotFound,      // no file has the path
    NotAPicture,   // a folder, a special file, or a file no picture reader knows
    NotAFolder,    // a file where a folder is wanted
    BadPosition,   // not one of the positions the interface names
    EmptyLibrary,  // no picture to change to
    NoHistory,     // no wallpaper shown before the one shown now
    NoSuchMonitor, // no monitor has the name (the text names the ones there are)
    NotSet,        // the desktop did not take the picture, or a change could not be saved (the reason goes with it)
};

// The result in words for a person; `subject` is what the action named (a path, a position), or
// for NotSet and NoSuchMonitor the whole text. Empty for Done.
QString resultText(ActionResult result, const QString& subject);

// The answer to an action that sets the desktop, given once the desktop shows the picture (Done),
// or once it is clear that it will not (with the reason in words for the user).
using ControlAnswer = std::function<void(ActionResult result, const QString& reason)>;

} // namespace vistrel
