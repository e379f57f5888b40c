#include "MimeHandlers.h"

#include "desktop/ExternalCommand.h"

namespace vistrel {

bool XdgMimeHandlers::hasDefaultHandler(const QString& mimeType)
{
    // Prints the desktop entry of the default application, or nothing when there is none.
    const CommandResult result =
        runCommand(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    return result.succeeded() && !result.output.trimmed().isEmpty();
}

std::unique_ptr<MimeHandlers> makeMimeHandlers()
{
    return std::make_unique<XdgMimeHandlers>();
}

} // namespace vistrel
