/*
 * Joins relative names onto the application folder, and recovers that folder from a companion's
 * folder by dropping a trailing separator, then a final "Help" component.
 */
#include "AppFolder.h"

namespace vistrel {

std::filesystem::path appFile(const std::filesystem::path& appFolder, std::string_view relativeName)
{
    return appFolder / std::filesystem::path(relativeName);
}

std::filesystem::path appFolderFromHelpFolder(const std::filesystem::path& helpFolder)
{
    std::filesystem::path folder = helpFolder;
    if (!folder.empty() && !folder.has_filename()) {
        folder = folder.parent_path(); // "…/Help/" names the same folder as "…/Help"
    }
    if (folder.filename() == appfiles::kHelpFolder) {
        return folder.parent_path();
    }
    return folder;
}

} // namespace vistrel
