#pragma once

#include <QString>

namespace vistrel {

class SpecialFolders
{
public:
    // Folder numbers as the programs ask for them.
    static constexpr int kAppData = 26;

    virtual ~SpecialFolders() = default;
    // The path of the special folder, or empty text when it cannot be found.
    virtual QString folder(int number) const = 0;
};

} // namespace vistrel
