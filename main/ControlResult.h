#pragma once

namespace vistrel {

// How an action asked for from outside the window (the bus) ended. The session reports these;
// the bus face turns all but `Done` into an error of its own.
enum class ControlResult
{
    Done,
    NotFound,     // no file has the path
    NotAPicture,  // a folder, a special file, or a file no picture reader knows
    BadPosition,  // not one of the positions the interface names
    EmptyLibrary, // no picture to change to
    NoHistory,    // no wallpaper shown before the one shown now
};

} // namespace vistrel
