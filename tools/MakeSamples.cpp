// make_samples <application folder>
// Paints a few pictures into <application folder>/Samples (JPEG, BMP and GIF) and, when the folder
// has no library yet, writes Library.ostr listing them, so a first start shows the system at work.
#include "GifWriter.h"
#include "SamplePictures.h"
#include "common/AppFolder.h"
#include "common/LibraryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <vector>

namespace {

bool save(const vistrel::SamplePicture& picture, const QString& path)
{
    if (qstrcmp(picture.format, "GIF") != 0) {
        return picture.image.save(path, picture.format, 90);
    }
    const QByteArray bytes = vistrel::encodeGif(picture.image);
    QSaveFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <application folder>\n");
        return 2;
    }
    const QDir appFolder(QFile::decodeName(argv[1]));
    if (!appFolder.exists()) {
        std::fprintf(stderr, "make_samples: no folder %s\n", argv[1]);
        return 1;
    }
    const QString samples = appFolder.absoluteFilePath(QStringLiteral("Samples"));
    if (!QDir().mkpath(samples)) {
        std::fprintf(stderr, "make_samples: cannot create %s\n", QFile::encodeName(samples).constData());
        return 1;
    }

    std::vector<vistrel::LibraryEntry> entries;
    for (const vistrel::SamplePicture& picture : vistrel::paintSamplePictures()) {
        const QString path = samples + QLatin1Char('/') + picture.fileName;
        if (!save(picture, path)) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", QFile::encodeName(path).constData());
            return 1;
        }
        entries.push_back({picture.fileName.toStdString(), QFile::encodeName(path).toStdString()});
    }
    std::printf("Painted %zu sample pictures into %s\n", entries.size(), QFile::encodeName(samples).constData());

    // A library the user already has is theirs: the pictures are there to add by hand.
    const std::filesystem::path library =
        vistrel::appFile(QFile::encodeName(appFolder.absolutePath()).toStdString(), vistrel::appfiles::kLibrary);
    if (std::filesystem::exists(library)) {
        std::printf("%s already exists and was left as it is\n", library.c_str());
        return 0;
    }
    const std::string error = vistrel::writeLibraryFile(library, entries);
    if (!error.empty()) {
        std::fprintf(stderr, "make_samples: %s\n", error.c_str());
        return 1;
    }
    std::printf("Wrote the library %s\n", library.c_str());
    return 0;
}
