#pragma once

#include <QString>

#include <memory>

namespace vistrel {

// The desktop's choice of application for a kind of file.
class MimeHandlers
{
public:
    virtual ~MimeHandlers() = default;
    // Whether the desktop has a default application for files of `mimeType`.
    virtual bool hasDefaultHandler(const QString& mimeType) = 0;
};

// Asks the desktop through xdg-mime, which follows each desktop's own rules (GNOME, KDE, XFCE and
// the shared mimeapps.list of the others).
class XdgMimeHandlers : public MimeHandlers
{
public:
    bool hasDefaultHandler(const QString& mimeType) override;
};

std::unique_ptr<MimeHandlers> makeMimeHandlers();

} // namespace vistrel
