#pragma once

#include "common/LibraryFile.h"
#include "main/core/CoreServices.h"
#include "main/core/WallpaperCore.h"
#include "tests/fakes/FakeDesktopBackend.h"
#include "tests/fakes/FakeKeyStore.h"
#include "tests/fakes/FakePlatform.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::test {

// A temporary data folder with the files the main program reads: Library.ostr and Settings.ini.
class DataFolderFixture
{
public:
    QString file(const QString& name) const { return folder.filePath(name); }

    // Writes Library.ostr with `entries` and a header count of `headerCount` (default: the entry count).
    void writeLibrary(const std::vector<LibraryEntry>& entries, std::optional<int> headerCount = std::nullopt) const
    {
        std::string error;
        std::string bytes = encodeLibrary(entries, error);
        const auto count = static_cast<std::uint32_t>(headerCount.value_or(int(entries.size())));
        for (int i = 0; i < 4; ++i) {
            bytes[std::size_t(10 + i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
        }
        writeBytes(QStringLiteral("Library.ostr"), QByteArray::fromStdString(bytes));
    }

    void writeBytes(const QString& name, const QByteArray& bytes) const
    {
        QFile out(file(name));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
        }
    }

    QByteArray readBytes(const QString& name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // A Settings.ini with one section for the fake user, lines given as "key=value".
    void writeSettings(const QStringList& lines, const QString& section = QStringLiteral("tester")) const
    {
        QByteArray text = "[" + section.toUtf8() + "]\r\n";
        for (const QString& line : lines) {
            text += line.toUtf8() + "\r\n";
        }
        writeBytes(QStringLiteral("Settings.ini"), text);
    }

    QTemporaryDir folder;
};

// The core's services made of recording fakes, over `folder` as the data folder.
inline void fakeCoreServices(CoreServices& services, const QTemporaryDir& folder)
{
    services.dataFolder = QFile::encodeName(folder.path()).toStdString();
    services.userAccount = std::make_unique<FakeUserAccount>();
    services.specialFolders = std::make_unique<FakeSpecialFolders>();
    services.keyStore = std::make_unique<FakeKeyStore>();
    services.desktopBackend = std::make_unique<FakeDesktopBackend>();
}

// The core alone, with no window or other face: a data folder and the core's services made of
// recording fakes.
class CoreFixture : public DataFolderFixture
{
public:
    CoreFixture()
    {
        fakeCoreServices(services, folder);
        keys = static_cast<FakeKeyStore*>(services.keyStore.get());
        desktop = static_cast<FakeDesktopBackend*>(services.desktopBackend.get());
    }

    // A new core over the services; the cores live as long as the fixture.
    WallpaperCore& makeCore()
    {
        sessions.push_back(std::make_unique<WallpaperCore>(services));
        return *sessions.back();
    }

    CoreServices services;
    FakeKeyStore* keys = nullptr;
    FakeDesktopBackend* desktop = nullptr;
    std::vector<std::unique_ptr<WallpaperCore>> sessions;
};

// Library entries named n1.jpg ... under /Pics.
inline std::vector<LibraryEntry> numberedEntries(int count)
{
    std::vector<LibraryEntry> entries;
    for (int i = 1; i <= count; ++i) {
        const std::string name = std::string("n").append(std::to_string(i)).append(".jpg");
        entries.push_back({name, "/Pics/" + name});
    }
    return entries;
}

} // namespace vistrel::test
