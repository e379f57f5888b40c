#pragma once

#include "common/FollowedUpdate.h"
#include "common/LibraryFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vistrel {

// What writeFollowedUpdate did.
struct FollowedWrite
{
    bool written = false;
    std::vector<LibraryEntry> entries; // what the file holds now, when written
    struct Renamed
    {
        std::string from;
        std::string to;
    };
    std::vector<Renamed> renamed; // entries that live on under new paths
    std::string problem;          // why nothing was written; empty when nothing needed to be
};

// Brings the library file up to date with fresh `scans` of followed folders (and the `moves` the
// system reported in them): under the folder's lock, which every writer of the library takes, the
// file is read, changed as planFollowedUpdate says and written whole, or left as it is when
// nothing changes. A library that cannot be read is never written over.
FollowedWrite writeFollowedUpdate(const std::filesystem::path& libraryFile, const std::vector<FollowedScan>& scans,
                                  const std::vector<ReportedMove>& moves = {});

} // namespace vistrel
