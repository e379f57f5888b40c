/*
 * Keeps HKEY_CURRENT_USER on disk under the config home. Ordinary keys and string values go in one
 * .reg text file. Values of the Run key are stored as autostart .desktop entries, one per value
 * name. LocalMachine exists only as an empty root key. Every change to the .reg file goes through
 * changeRegFile, which locks the folder, drops stale temporaries, reloads the file, applies the
 * change and replaces the file atomically. writeValue and deleteValue clear a per-thread failure
 * reason first, and only autostart failures set it, so lastFailure explains only those.
 */
#include "UserKeyStore.h"

#include "common/AtomicFile.h"
#include "common/AutostartEntry.h"
#include "common/FileReader.h"
#include "common/RegFile.h"
#include "platform/FolderFileMutex.h"

#include <QDir>
#include <QStringList>

#include <mutex>
#include <system_error>

namespace vistrel {

namespace {

constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";

// One per thread, so one thread's failure never shows up in another thread's lastFailure.
thread_local QString t_lastFailure;

// Records why a write of the autostart folder failed; returns false for the caller to pass on.
bool failed(const QString& reason)
{
    t_lastFailure = reason;
    return false;
}

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A sub key path is usable when none of its parts is empty.
bool isValidSubKey(const QString& subKey)
{
    // The empty path is the root key. Otherwise a doubled, leading or trailing backslash, as in
    // "A\\\\B" or "A\\", leaves an empty part and is refused.
    if (subKey.isEmpty()) {
        return true;
    }
    const QStringList parts = subKey.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            return false;
        }
    }
    return true;
}

bool sameKey(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The keys that exist before anything is written: the desktop key, the Run key and the keys above them.
bool isBuiltInKey(const QString& subKey)
{
    // Matches a built-in key, or any key above one. For example, "X" counts when a built-in key is
    // "X\\Y", because "X\\Y" starts with "X\\"; case is ignored.
    for (const char* key : {UserKeyStore::kRunKey, UserKeyStore::kDesktopKey}) {
        const QString builtIn = QLatin1String(key);
        if (subKey.isEmpty() || builtIn.compare(subKey, Qt::CaseInsensitive) == 0 ||
            builtIn.startsWith(subKey + QLatin1Char('\\'), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

bool isRunKey(const QString& subKey)
{
    return sameKey(subKey, UserKeyStore::kRunKey);
}

std::string fullPath(const QString& subKey)
{
    // "Sub\\Key" becomes "HKEY_CURRENT_USER\\Sub\\Key"; the empty sub key gives the root name
    // alone.
    std::string path = kCurrentUser;
    if (!subKey.isEmpty()) {
        path += '\\';
        path += subKey.toStdString();
    }
    return path;
}

// The file as it is now; nothing when it exists but cannot be read, so that a write never
// replaces a file it could not see.
std::optional<RegFile> loadRegFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // A file that does not exist is an empty registry. A failed existence check gives nothing,
        // so callers refuse rather than overwrite.
        return error ? std::nullopt : std::optional<RegFile>(RegFile::parse({}));
    }
    // The read is capped by the registry size limit; when readWholeFile gives nothing, the result
    // is nothing.
    const auto text = readWholeFile(file, filelimits::kRegistry);
    if (!text) {
        return std::nullopt;
    }
    return RegFile::parse(*text);
}

// Reads the file, lets `change` alter it and writes it back, all under the lock of its folder, so
// that two programs writing at once lose nothing. False when the file exists but cannot be read,
// when `change` declines, or when the write fails.
template <typename Change> bool changeRegFile(const std::filesystem::path& file, Change change)
{
    std::error_code error;
    // A failure here is ignored; the lock or the write below then fails and reports it.
    std::filesystem::create_directories(file.parent_path(), error);
    FolderFileMutex mutex(file);
    // Waits up to kFileLockPatience; on timeout the file is neither read nor written.
    if (!mutex.tryLockFor(kFileLockPatience)) {
        return false;
    }
    // adopt_lock takes over the lock tryLockFor already holds, so it is released on every return
    // below.
    const std::lock_guard<FolderFileMutex> guard(mutex, std::adopt_lock);
    removeStaleTemporaries(file);
    auto reg = loadRegFile(file);
    if (!reg || !change(*reg)) {
        return false;
    }
    // replaceFileAtomically returns an empty reason on success.
    return replaceFileAtomically(file, reg->text()).empty();
}

// A value name that can be an entry's file name.
bool isUsableEntryName(const QString& name)
{
    // The name becomes "<name>.desktop" in the autostart folder, so it must not leave that folder
    // or hold a NUL.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

std::unique_ptr<KeyStore> makeKeyStore()
{
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        configHome = QDir::homePath() + QStringLiteral("/.config");
    }
    return std::make_unique<UserKeyStore>(configHome.toStdString());
}

UserKeyStore::UserKeyStore(std::filesystem::path configHome) : m_configHome(std::move(configHome)) {}

std::filesystem::path UserKeyStore::registryFile() const
{
    return m_configHome / "Vistrel" / "HKEY_CURRENT_USER.reg";
}

std::filesystem::path UserKeyStore::autostartFolder() const
{
    return m_configHome / "autostart";
}

std::filesystem::path UserKeyStore::autostartEntry(const QString& name) const
{
    // Value names ignore letter case: an entry that differs only in case is the same value.
    const QDir folder(QString::fromStdString(autostartFolder().string()));
    const QString wanted = name + QStringLiteral(".desktop");
    // With several case variants present, the first in QDir's name order is taken.
    const QStringList entries = folder.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            return autostartFolder() / entry.toStdString();
        }
    }
    // With no match, a new entry keeps the name's own letter case.
    return autostartFolder() / wanted.toStdString();
}

bool UserKeyStore::keyExists(RootKey root, const QString& subKey) const
{
    // Under LocalMachine only the root itself exists.
    if (root == RootKey::LocalMachine) {
        return subKey.isEmpty();
    }
    if (root != RootKey::CurrentUser || !isValidSubKey(subKey)) {
        return false;
    }
    // Built-in keys exist even before the .reg file has been written.
    if (isBuiltInKey(subKey)) {
        return true;
    }
    const auto reg = loadRegFile(registryFile());
    return reg && reg->hasKey(fullPath(subKey));
}

std::optional<QString> UserKeyStore::readValue(RootKey root, const QString& subKey, const QString& name) const
{
    // keyExists is true for the LocalMachine root, so the second check is what rejects reads
    // there.
    if (!keyExists(root, subKey) || root != RootKey::CurrentUser) {
        return std::nullopt;
    }
    // A Run value is read back from the entry's Exec line and rebuilt into one command line. An
    // entry that is disabled or cannot be parsed reads as no value.
    if (isRunKey(subKey)) {
        if (!isUsableEntryName(name)) {
            return std::nullopt;
        }
        const auto text = readWholeFile(autostartEntry(name), filelimits::kAutostartEntry);
        if (!text) {
            return std::nullopt;
        }
        const auto exec = enabledExecValue(*text);
        if (!exec) {
            return std::nullopt;
        }
        const auto arguments = argumentsFromExecValue(*exec);
        if (!arguments) {
            return std::nullopt;
        }
        return QString::fromStdString(joinCommandLine(commandFromExecArguments(*arguments)));
    }
    const auto reg = loadRegFile(registryFile());
    if (!reg) {
        return std::nullopt;
    }
    const auto value = reg->stringValue(fullPath(subKey), name.toStdString());
    if (!value) {
        return std::nullopt;
    }
    return QString::fromStdString(*value);
}

bool UserKeyStore::writeValue(RootKey root, const QString& subKey, const QString& name, const QString& data)
{
    // Cleared first so that a refusal without a reason is not blamed on an earlier call.
    t_lastFailure.clear();
    if (root != RootKey::CurrentUser || !keyExists(root, subKey)) {
        return false;
    }
    const std::string bytes = data.toStdString();
    if (isRunKey(subKey)) {
        if (!isUsableEntryName(name)) {
            return failed(QStringLiteral("\"%1\" cannot name an autostart entry.").arg(name));
        }
        // A word counts as a program when it names a regular file; splitCommandLine uses this to
        // decide where an unquoted program path ends.
        const auto isProgram = [](const std::string& program) {
            std::error_code ignored;
            return std::filesystem::is_regular_file(program, ignored);
        };
        const auto arguments = splitCommandLine(bytes, isProgram);
        if (!canWriteAutostartEntry(arguments, isProgram)) {
            return failed(QStringLiteral("The command %1 cannot be written in an autostart entry: its program is "
                                         "missing or its path is not valid text.")
                              .arg(data));
        }
        std::error_code error;
        // The error is ignored; replaceFileAtomically below reports any failure.
        std::filesystem::create_directories(autostartFolder(), error);
        const std::filesystem::path entry = autostartEntry(name);
        const std::string reason = replaceFileAtomically(entry, autostartEntryText(name.toStdString(), arguments));
        if (!reason.empty()) {
            return failed(QString::fromStdString(reason));
        }
        return true;
    }
    // Refused without a reason, so lastFailure stays empty.
    if (!RegFile::canHoldString(bytes) || !RegFile::canHoldString(name.toStdString())) {
        return false;
    }
    // The change never declines, so false here comes only from the lock, an unreadable file or the
    // write.
    return changeRegFile(registryFile(), [&](RegFile& reg) {
        reg.setStringValue(fullPath(subKey), name.toStdString(), bytes);
        return true;
    });
}

bool UserKeyStore::createKey(RootKey root, const QString& subKey)
{
    // No key is created under other roots or for a malformed path; the answer is only whether the
    // key exists already, so LocalMachine with "" gives true.
    if (root != RootKey::CurrentUser || !isValidSubKey(subKey)) {
        return keyExists(root, subKey);
    }
    if (keyExists(root, subKey)) {
        return true;
    }
    // A sub key holding ']' is refused, just like text the file format cannot hold.
    if (!RegFile::canHoldString(subKey.toStdString()) || subKey.contains(QLatin1Char(']'))) {
        return false;
    }
    return changeRegFile(registryFile(), [&](RegFile& reg) {
        reg.addKey(fullPath(subKey));
        return true;
    });
}

QString UserKeyStore::lastFailure() const
{
    return t_lastFailure;
}

bool UserKeyStore::deleteValue(RootKey root, const QString& subKey, const QString& name)
{
    t_lastFailure.clear();
    if (root != RootKey::CurrentUser || !keyExists(root, subKey)) {
        return false;
    }
    if (isRunKey(subKey)) {
        if (!isUsableEntryName(name)) {
            return failed(QStringLiteral("\"%1\" cannot name an autostart entry.").arg(name));
        }
        const std::filesystem::path entry = autostartEntry(name);
        std::error_code error;
        // remove returns false without an error when the entry is absent, so deleting a missing
        // value gives false with no reason.
        const bool removed = std::filesystem::remove(entry, error);
        if (error) {
            return failed(QStringLiteral("Cannot remove \"%1\": %2.")
                              .arg(pathText(entry), QString::fromStdString(error.message())));
        }
        return removed;
    }
    // removeValue's result decides: a value that is not there declines the change and nothing is
    // written.
    return changeRegFile(registryFile(),
                         [&](RegFile& reg) { return reg.removeValue(fullPath(subKey), name.toStdString()); });
}

} // namespace vistrel
