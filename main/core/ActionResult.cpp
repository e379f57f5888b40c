/*
 * Turns an action's result into one sentence for a person, with `subject` (a path or position) put
 * in its quotes; Done gives an empty string.
 */
#include "ActionResult.h"

namespace vistrel {

QString resultText(ActionResult result, const QString& subject)
{
    switch (result) {
    case ActionResult::Done:
        break;
    case ActionResult::NotFound:
        return QStringLiteral("There is no file \"%1\".").arg(subject);
    case ActionResult::NotAPicture:
        return QStringLiteral("\"%1\" is not a picture that Vistrel can read.").arg(subject);
    case ActionResult::NotAFolder:
        return QStringLiteral("\"%1\" is a file, not a folder.").arg(subject);
    case ActionResult::BadPosition:
        return QStringLiteral("\"%1\" is not a position: use tile, center, stretch, span or auto.").arg(subject);
    case ActionResult::EmptyLibrary:
        return QStringLiteral("The library has no pictures: add some with the library manager.");
    // For these two the caller has already written the whole sentence, so `subject` comes back
    // unchanged.
    case ActionResult::NotSet:
    case ActionResult::NoSuchMonitor:
        return subject;
    case ActionResult::NoHistory:
        return QStringLiteral("No wallpaper was shown before this one, or none of those pictures is left.");
    }
    // Reached for Done, and for any value outside the listed cases.
    return {};
}

} // namespace vistrel
