/*
 * Decides whether the read-me viewer runs and returns its text. An argument text without the
 * read-me token gets the critical component message. A data file beside the executable that cannot
 * be read, tested and deciphered gets the integrity message. Either refusal returns nothing, and
 * the caller then exits without a window.
 */
#include "modStartup.h"

#include "common/AppFolder.h"
#include "common/Product.h"
#include "common/ReadmeCipher.h"
#include "common/Tokens.h"
#include "platform/Prompter.h"
#include "platform/StringConversion.h"

#include <QDir>

namespace vistrel {

QString componentMessage(const QString& programName)
{
    return programName + QStringLiteral(".exe is a component and cannot run directly.");
}

QString integrityMessage()
{
    return QStringLiteral("Files are missing or modified. Check your system for viruses.") + QLatin1Char('\n') +
           QStringLiteral("Re-installing will solve the problem.");
}

std::optional<QString> modStartup(std::string_view argumentText, const QString& programName, const QString& ownFolder,
                                  Prompter& prompter)
{
    // The token test comes first, so a direct launch is refused before any file is touched.
    if (!isReadmeToken(argumentText)) {
        prompter.message(nullptr, QString(), componentMessage(programName), Prompter::Icon::Critical,
                         Prompter::Buttons::Ok);
        return std::nullopt;
    }
    const QString dataFile = QDir(ownFolder).filePath(QString::fromUtf8(appfiles::kReadmeData));
    const auto text = readme::readReadmeFile(dataFile.toStdString());
    if (!text) {
        // Unlike the untitled critical component message, this refusal carries the product title
        // and an information icon.
        prompter.message(nullptr, fromStd(product::kTitle), integrityMessage(), Prompter::Icon::Information,
                         Prompter::Buttons::Ok);
        return std::nullopt;
    }
    // The cipher yields only line feeds and printable ASCII.
    return QString::fromLatin1(*text);
}

} // namespace vistrel
