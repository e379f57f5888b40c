#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace vistrel {

class Prompter;

// The read-me viewer's start-up: the token test, then the enciphered file "Tarnwick.dat" in
// `ownFolder`, read, tested and deciphered. Returns the read-me text, or nothing after telling the
// user why the viewer does not run (the component message or the integrity message).
// `programName` is the viewer's own file name, which the component message begins with.
std::optional<QString> modStartup(std::string_view argumentText, const QString& programName, const QString& ownFolder,
                                  Prompter& prompter);

// The texts of the two refusals.
QString componentMessage(const QString& programName);
QString integrityMessage();

} // namespace vistrel
