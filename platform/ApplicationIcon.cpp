#include "ApplicationIcon.h"

#include "common/Product.h"

#include <QString>

namespace vistrel {

namespace {

// The sizes rendered into the program at build time (platform/CMakeLists.txt).
constexpr int kBuiltInSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon builtInIcon()
{
    QIcon icon;
    for (const int size : kBuiltInSizes)
        icon.addFile(QStringLiteral(":/vistrel/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon applicationIcon()
{
    const QString name = QString::fromUtf8(product::kAppId.data(), qsizetype(product::kAppId.size()));
    return QIcon::fromTheme(name, builtInIcon());
}

} // namespace vistrel
