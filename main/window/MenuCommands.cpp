#include "MenuCommands.h"

#include "AboutDlg.h"
#include "TitleText.h"
#include "common/AppFolder.h"
#include "common/Product.h"
#include "common/Tokens.h"
#include "main/KelvoreServices.h"
#include "main/core/SettingsSaver.h"
#include "main/core/WallpaperCore.h"
#include "main/fINI.h"
#include "platform/BackgroundTask.h"
#include "platform/StringConversion.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace vistrel {

namespace {

// The kinds under which desktops register a viewer of compiled help files.
const QString kChmTypes[] = {QStringLiteral("application/vnd.ms-htmlhelp"), QStringLiteral("application/x-chm")};

// The help pages as plain HTML, built from the same sources as the compiled help file.
constexpr std::string_view kHelpPages = "Help/html/index.html";

// Both questions to the desktop together; each tool gets at most its own deadline within it.
constexpr std::chrono::milliseconds kHelpQueryDeadline{10000};

} // namespace

MenuCommands::MenuCommands(QWidget& owner, WallpaperCore& core, KelvoreServices& services, TrackedItems items)
    : QObject(&owner), m_owner(owner), m_core(core), m_services(services), m_items(items),
      m_companions(*services.processLauncher), m_helpQuery(new BackgroundTask(this))
{}

std::filesystem::path MenuCommands::appFile(std::string_view relativeName) const
{
    return vistrel::appFile(m_services.appFolder, relativeName);
}

void MenuCommands::searchOverInternet()
{
    const std::optional<QString> site = m_services.prompter->input(
        &m_owner, QStringLiteral("Browse"),
        QStringLiteral("Enter the name of the website.\r\nExample: ") + fromStd(product::kHomePage), QString());
    if (!site || site->isEmpty()) {
        return;
    }
    // One argument, exactly as typed: it never passes through a shell.
    m_services.processLauncher->startDetached(appFile(appfiles::kWarningProgram),
                                              {fromStd(tokens::kSearchPrefix) + *site});
}

void MenuCommands::viewLicence()
{
    m_companions.runTracked(m_items.mnulic, appFile(appfiles::kWarningProgram), {fromStd(tokens::kLicenceView)});
}

void MenuCommands::viewReadme()
{
    m_companions.runTracked(m_items.mnuReadme, appFile(appfiles::kReadmeProgram), {fromStd(tokens::kReadme)});
}

void MenuCommands::runLibraryManager()
{
    // The library manager starts only when its argument begins with its own token
    // (tokens::kLibraryManager); the window's id after the '@' is not read.
    const QString argument = fromStd(tokens::kLibraryManager) + QLatin1Char('@') + QString::number(m_owner.winId());
    QPointer<WallpaperCore> session(&m_core);
    m_companions.runTracked(m_items.mnuOstr, appFile(appfiles::kLibraryManager), {argument}, [session] {
        if (session) {
            session->libraryFileChanged();
        }
    });
}

void MenuCommands::showSettings()
{
    if (m_settingsDialog) {
        m_settingsDialog->activateWindow();
        return;
    }
    auto* dialog = new dlgSettings(m_core, *m_services.prompter, &m_owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_settingsDialog = dialog;
    dialog->exec();
}

void MenuCommands::showContents()
{
    m_services.helpFile = fINI::applicationHelpFile(m_services.appFolder);
    if (m_services.helpFile == QLatin1String(fINI::kHelpNotInstalled)) {
        m_services.prompter->message(&m_owner, titleText(),
                                     titleText() + QStringLiteral("help has not been installed!"), Prompter::Icon::None,
                                     Prompter::Buttons::Ok);
        return;
    }
    // The desktop is asked on a thread of its own (xdg-mime may hang); the window stays usable
    // and a second F1 meanwhile is the same request.
    const QString helpFile = m_services.helpFile;
    const QString pages = QFile::decodeName(appFile(kHelpPages).c_str());
    MimeHandlers* handlers = m_services.mimeHandlers.get();
    m_helpQuery->start(
        [this, handlers, helpFile, pages]() -> BackgroundTask::Then {
            bool viewer = false;
            if (handlers) {
                for (const QString& type : kChmTypes) {
                    viewer = viewer || handlers->hasDefaultHandler(type);
                }
            }
            // Most Linux desktops have no viewer of compiled help files; their browser shows the
            // same pages.
            const QString target = viewer || !QFileInfo(pages).isFile() ? helpFile : pages;
            return [this, target] {
                if (m_services.urlOpener) {
                    m_services.urlOpener->open(target);
                }
            };
        },
        kHelpQueryDeadline);
}

void MenuCommands::showAbout()
{
    if (m_aboutDialog) {
        m_aboutDialog->activateWindow();
        return;
    }
    auto* dialog = new AboutDlg(m_services.urlOpener.get(), &m_owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_aboutDialog = dialog;
    dialog->exec();
}

void MenuCommands::exitProgram()
{
    const Prompter::Answer answer =
        m_services.prompter->message(&m_owner, titleText(), QStringLiteral("Are you sure you want to exit Vistrel?"),
                                     Prompter::Icon::None, Prompter::Buttons::YesNo);
    if (answer != Prompter::Answer::Yes) {
        return;
    }
    m_core.requestExit();
}

bool MenuCommands::companionsRunning() const
{
    return m_companions.anyRunning();
}

void MenuCommands::closeDialogs()
{
    if (m_aboutDialog) {
        m_aboutDialog->reject();
    }
    if (m_settingsDialog) {
        m_settingsDialog->reject();
    }
}

} // namespace vistrel
