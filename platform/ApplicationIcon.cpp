#include "ApplicationIcon.h"

#include "common/Product.h"
#include "platform/StringConversion.h"

#include <QString>

namespace vistrel {

namespace {

// The sizes rendered into the program at build time (platform/CMakeLists.txt).
constexpr int kBuiltInSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon builtInIcon()
{
    QIcon icon;
    for (const int size : kBuiltInSizes) {
        icon.addFile(QStringLiteral(":/vistrel/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace

QIcon applicationIcon()
{
    const QString name = fromStd(product::kAppId);
    return QIcon::fromTheme(name, builtInIcon());
}

} // namespace vistrel
