#pragma once

#include "UrlOpener.h"

#include <QUrl>

namespace vistrel {

// Hands addresses and files to the desktop's preferred application (xdg-open and its kin).
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QString& urlOrPath) override;
};

// What open() hands on: http, https, ftp, mailto and file addresses as they are; anything else is
// taken as a file path (relative ones against the current folder). Invalid for empty text.
QUrl urlForOpening(const QString& urlOrPath);

} // namespace vistrel
