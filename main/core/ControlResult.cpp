/*
 * Puts a ControlResult into words for a person, quoting `subject` in the text; NotSet hands
 * `subject` back as the whole reason, and Done gives an empty string.
 */
#include "ControlResult.h"

namespace vistrel {

QString resultText(ControlResult result, const QString& subject)
{
    switch (result) {
    case ControlResult::Done:
        break;
    case ControlResult::NotFound:
        return QStringLiteral("There is no file \"%1\".").arg(subject);
    case ControlResult::NotAPicture:
        return QStringLiteral("\"%1\" is not a picture that Vistrel can read.").arg(subject);
    case ControlResult::BadPosition:
        // This text offers tile, center, stretch and auto as the positions to use.
        return QStringLiteral("\"%1\" is not a position: use tile, center, stretch or auto.").arg(subject);
    case ControlResult::EmptyLibrary:
        return QStringLiteral("The library has no pictures: add some with the library manager.");
    case ControlResult::NotSet:
        return subject;
    case ControlResult::NoHistory:
        return QStringLiteral("No wallpaper was shown before this one, or none of those pictures is left.");
    }
    // Done leaves the switch with its break and ends here.
    return {};
}

} // namespace vistrel
