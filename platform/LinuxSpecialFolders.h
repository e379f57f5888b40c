#pragma once

#include "SpecialFolders.h"

namespace vistrel {

// The user's folders after the XDG base directory rules. kAppData is $XDG_DATA_HOME, or
// $HOME/.local/share when that is unset or relative (the rules say to ignore a relative one);
// empty when neither gives an absolute path. No folder is created.
class LinuxSpecialFolders : public SpecialFolders
{
public:
    QString folder(int number) const override;
};

} // namespace vistrel
