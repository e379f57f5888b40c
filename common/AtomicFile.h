#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel {

// Replaces `file` with `bytes`: the bytes go to a temporary file in the same folder, reach the
// disk, and the temporary file is renamed over `file` (the folder then reaches the disk too), so
// a failed, interrupted or crashed write leaves the old file whole. A file the user cannot write
// is not replaced, as writing it in place would fail. A link in a folder of the user alone is
// followed: the file it points to is replaced and the link stays. A link in a folder that others
// may write is replaced itself, never written through. The replacement keeps the old file's permissions; a new file in
// a folder that others may write (a shared portable folder) lets them write it too, whatever the creator's umask.
// Returns an empty string on success, otherwise the reason, fit to show a user. A file that is only a copy of other
// data, made again whenever needed, may skip the syncs: a crash of the program never leaves it half-written, only a
// power cut could.
enum class Durability
{
    Synced,
    Unsynced,
};
std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                  Durability durability = Durability::Synced);

// Removes the temporary files that a replacement of `file` killed before its rename left behind.
// Only for a caller holding the lock that every writer of `file` takes. Writers of other users
// sharing the folder take their own locks, so only a temporary file that nobody has touched for
// a minute is taken for stale: a writer fills its own within seconds.
void removeStaleTemporaries(const std::filesystem::path& file);

} // namespace vistrel
