#include "WallpaperScan.h"

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace vistrel {

namespace fs = std::filesystem;

bool isWallpaperFileName(std::string_view fileName)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::any_of(kWallpaperSuffixes.begin(), kWallpaperSuffixes.end(), [&](std::string_view suffix) {
        if (fileName.size() < suffix.size()) {
            return false;
        }
        const std::string_view ending = fileName.substr(fileName.size() - suffix.size());
        return std::equal(suffix.begin(), suffix.end(), ending.begin(),
                          [&](char wanted, char found) { return wanted == lower(found); });
    });
}

namespace {

struct QueuedFolder
{
    std::string path;      // as the user will see it, ending in '/'
    std::string canonical; // the folder with every link resolved, for the visited test
};

struct Listing
{
    std::vector<std::pair<std::string, bool>> subfolders; // name, reached through a link
    std::vector<std::string> pictures;
};

std::string withSlash(std::string path)
{
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// Lists one folder. A listing that fails at any point gives nothing, as if the folder were empty.
bool listFolder(const std::string& folder, Listing& listing)
{
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return false;
        }
        const fs::directory_entry& entry = *it;
        // The name is cut from the entry's path text: asking the path for its file name would
        // parse it into components once more for every file.
        const std::string& full = entry.path().native();
        std::string name = full.substr(full.rfind('/') + 1);
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            const bool link = entry.is_symlink(typeError);
            listing.subfolders.emplace_back(std::move(name), link);
        } else if (isWallpaperFileName(name) && entry.is_regular_file(typeError)) {
            listing.pictures.push_back(std::move(name));
        }
    }
    if (ec) {
        return false;
    }
    std::sort(listing.subfolders.begin(), listing.subfolders.end());
    std::sort(listing.pictures.begin(), listing.pictures.end());
    return true;
}

} // namespace

void getWallpaperList(const fs::path& folder, const FolderPictures& onFolder)
{
    getWallpaperList(folder, onFolder, {});
}

void getWallpaperList(const fs::path& folder, const FolderPictures& onFolder, const FolderReached& onReached)
{
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return;
    }
    const fs::path rootCanonical = fs::canonical(folder, ec);
    if (ec) {
        return;
    }

    std::unordered_set<std::string> visited;
    std::deque<QueuedFolder> queue;
    queue.push_back({withSlash(folder.string()), withSlash(rootCanonical.string())});
    visited.insert(queue.front().canonical);

    std::vector<LibraryEntry> pictures;
    while (!queue.empty()) {
        const QueuedFolder current = std::move(queue.front());
        queue.pop_front();

        if (onReached) {
            onReached(current.path.size() > 1 ? current.path.substr(0, current.path.size() - 1) : current.path);
        }
        Listing listing;
        pictures.clear();
        if (listFolder(current.path, listing)) {
            for (auto& [name, link] : listing.subfolders) {
                // A real subfolder's canonical path follows from its parent's; only a link needs
                // resolving, which keeps the visited test to one lookup for ordinary trees.
                std::string canonical;
                if (link) {
                    const fs::path target = fs::canonical(current.path + name, ec);
                    if (ec) {
                        continue;
                    }
                    canonical = withSlash(target.string());
                } else {
                    canonical = current.canonical + name + '/';
                }
                if (!visited.insert(canonical).second) {
                    continue;
                }
                queue.push_back({current.path + name + '/', std::move(canonical)});
            }
            for (std::string& name : listing.pictures) {
                std::string path = current.path + name;
                LibraryEntry entry{std::move(name), std::move(path)};
                if (fitsLibraryFile(entry)) {
                    pictures.push_back(std::move(entry));
                }
            }
        }
        onFolder(pictures);
    }
}

} // namespace vistrel
