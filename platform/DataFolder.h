#pragma once

#include "Prompter.h"
#include "SpecialFolders.h"

#include <QString>

#include <filesystem>

namespace vistrel {

// The folder that holds Settings.ini, Library.ostr and Preview.html, or why there is none.
struct DataFolder
{
    std::filesystem::path folder; // empty when there is none
    QString problem;              // a message fit to show the user; empty when `folder` holds
};

// Decides where the programs keep their data; every program asks this one function at start.
//
// A portable application folder (one the user can write, and not marked installed by
// appfiles::kInstalledMark) keeps its files beside the programs. Otherwise they live in
// "Vistrel" below the user's application-data folder ($XDG_DATA_HOME, or ~/.local/share), which is
// created (0700, as the XDG rules ask) when missing. A data folder that cannot be made or written
// gives a problem, never a fall back into the application folder.
//
// Settings and library files that an older portable use left in the application folder are read
// once: each is copied into the per-user folder where that has no such file yet, and from then on
// only the per-user copy is read and written. The copy never replaces a file already there.
DataFolder locateDataFolder(const std::filesystem::path& appFolder, const SpecialFolders& specialFolders);

// Shows the data folder's problem in a critical box; true when there was one, and the program
// should end rather than run without a place for its files.
bool reportDataFolderProblem(const DataFolder& data, Prompter& prompter);

} // namespace vistrel
