#pragma once

#include "main/core/CoreServices.h"
#include "platform/InstanceLock.h"
#include "platform/MimeHandlers.h"
#include "platform/ProcessLauncher.h"
#include "platform/Prompter.h"
#include "platform/TrayIcon.h"
#include "platform/UrlOpener.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace vistrel {

// Everything the main program takes from its surroundings, made once by main() (or by a test,
// with fakes): the core's services, and those of the faces.
struct KelvoreServices : CoreServices
{
    QString argumentText; // argv[1..] joined by blanks, taken before Qt saw the command line
    // The application's help-file setting: the help file's path, or "NotInstalled".
    QString helpFile;

    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<InstanceLock> instanceLock;
    std::unique_ptr<ProcessLauncher> processLauncher;
    std::unique_ptr<UrlOpener> urlOpener;
    // Whether the desktop has a viewer for the help file's kind.
    std::unique_ptr<MimeHandlers> mimeHandlers;
    // The session's notification area; may be empty (no tray at all).
    std::unique_ptr<TrayIcon> trayIcon;
};

} // namespace vistrel
