// The programs run from an application folder whose name is not UTF-8 (a Latin-1 byte): the
// launcher still finds the main program, and the main program its library and its settings.

#include "common/LibraryFile.h"
#include "common/PreviewPage.h"
#include "common/TextCase.h"
#include "tests/support/AppCopy.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vistrel::test::waitUntil;
constexpr int kDeadlineMs = 30000;

std::string readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every process whose program file is `program`.
std::vector<pid_t> processesOf(const fs::path& program)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == program) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// A copy of the built application folder under a name with a Latin-1 byte, with a library of two
// pictures (one of them named with such a byte too) and settings that name the second as the
// current wallpaper. The programs are started through links of plain names, as no QString can
// name the folder; each program finds its real folder through /proc/self/exe.
class ByteFolder
{
public:
    ByteFolder()
    {
        m_ok = m_root.isValid();
        root = QFile::encodeName(m_root.path()).toStdString();
        app = root / "Vistr\xE9l";
        std::error_code error;
        fs::copy(VISTREL_APP_DIR, app, fs::copy_options::recursive, error);
        m_ok = m_ok && !error;
        fs::create_directory(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        pictures = {root / "pictures" / "first.jpg", root / "pictures" / "caf\xE9.jpg"};
        vistrel::writeLibraryFile(app / "Library.ostr",
                                  {{"first", pictures[0].string()}, {"second", pictures[1].string()}});
        std::ofstream(app / "Settings.ini", std::ios::binary)
            << "[" << getpwuid(geteuid())->pw_name
            << "]\r\nwPosition=Stretch\r\nCurrentWallpaper=" << vistrel::lowerCaseKey(pictures[1].string()) << "\r\n";
    }
    ~ByteFolder()
    {
        for (const char* program : {"Kelvore", "Help/Warning"}) {
            for (const pid_t pid : processesOf(app / program)) {
                ::kill(pid, SIGKILL);
            }
        }
        for (const auto& process : m_processes) {
            process->kill();
            process->waitForFinished(10000);
        }
        // QTemporaryDir cannot name what is inside: the names are no UTF-8.
        std::error_code error;
        fs::remove_all(root, error);
    }

    bool ok() const { return m_ok; }

    // Starts `program` of the folder through a link.
    bool start(const char* program, const QStringList& arguments)
    {
        const fs::path link = root / (std::string("link-") + fs::path(program).filename().string());
        std::error_code error;
        fs::create_symlink(app / program, link, error);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VISTREL_PROMPT_LOG"), QFile::decodeName((root / "prompts.log").c_str()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFile::decodeName((root / "run").c_str()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QFile::decodeName((root / "config").c_str()));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName((root / "data").c_str()));
        environment.remove(QStringLiteral("VISTREL_PROMPT_ANSWERS"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QFile::decodeName(link.c_str()), arguments);
        const bool started = process->waitForStarted(10000);
        m_processes.push_back(std::move(process));
        return started;
    }

    std::string prompts() const { return readBytes(root / "prompts.log"); }

    fs::path root;
    fs::path app;
    std::vector<fs::path> pictures;

private:
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    bool m_ok = false;
};

} // namespace

class ByteFolderProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void launcherStartsTheMainProgramWhichKeepsItsSettings()
    {
        ByteFolder folder;
        QVERIFY(folder.ok());
        QVERIFY(folder.start("Help/Warning", {QStringLiteral("/m")}));
        // The main program ran from the folder: it found its library (no question about an empty
        // one) and wrote its settings there.
        QVERIFY2(
            waitUntil(
                [&] { return readBytes(folder.app / "Settings.ini").find("Sequence=Ordered") != std::string::npos; },
                kDeadlineMs),
            folder.prompts().c_str());
        QVERIFY(!processesOf(folder.app / "Kelvore").empty());
        QVERIFY2(folder.prompts().find("no wallpapers") == std::string::npos, folder.prompts().c_str());
        QVERIFY(!fs::exists(folder.root / "Vistr\xEF\xBF\xBDl"));
    }

    void mainProgramShowsTheCurrentWallpaperOfItsLibrary()
    {
        ByteFolder folder;
        QVERIFY(folder.ok());
        QVERIFY(folder.start("Kelvore", {QStringLiteral("~~..::zorp::..~~")}));
        const std::string expected = vistrel::buildPreviewPage(folder.pictures[1].string(), 2);
        QVERIFY2(waitUntil([&] { return readBytes(folder.app / "Preview.html") == expected; }, kDeadlineMs),
                 (readBytes(folder.app / "Preview.html") + "\n" + folder.prompts()).c_str());
    }
};

QTEST_MAIN(ByteFolderProcessTest)
#include "ByteFolderProcessTest.moc"
