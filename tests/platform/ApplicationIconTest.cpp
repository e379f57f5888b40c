/*
 * Checks applicationIcon() in two setups: one whose icon theme holds nothing, where the icon must
 * be drawn by the program itself at every listed size, and one with a one-picture hicolor theme,
 * where the icon must be the theme's and carry its name. IconThemes swaps Qt's process-wide theme
 * search paths and theme name for the length of a test and puts them back when it goes out of
 * scope, so each test prepares its theme folder first and only then creates the guard.
 */
#include "platform/ApplicationIcon.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vistrel::applicationIcon;

namespace {

// Points Qt's icon theme lookup at `folder` for one test.
class IconThemes
{
public:
    // Saves the current paths and name before overwriting them; the destructor writes those saved
    // values back, even when an assertion ends the test early.
    explicit IconThemes(const QString& folder) : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName())
    {
        QIcon::setThemeSearchPaths({folder});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~IconThemes()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }
    // A copy would write the saved state back a second time, over whatever had been set after it.
    IconThemes(const IconThemes&) = delete;
    IconThemes& operator=(const IconThemes&) = delete;

private:
    QStringList m_paths;
    QString m_name;
};

} // namespace

TEST(ApplicationIcon, isBuiltInAtEverySizeUpTo256WhereNoThemeHoldsIt)
{
    QTemporaryDir themes;
    const IconThemes lookup(themes.path());
    const QIcon icon = applicationIcon();
    // An empty name means the icon did not come from a theme.
    EXPECT_TRUE(icon.name().isEmpty());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        // At 16 pixels the probes below are (8, 10) and (0, 0); at 256 they are (128, 160) and (0,
        // 0).
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The drawing, not an empty square: its screen fills the middle, its corners are clear.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size * 5 / 8)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

TEST(ApplicationIcon, namesTheThemedIconWhereTheApplicationIsInstalled)
{
    QTemporaryDir themes;
    const QString theme = themes.filePath(QStringLiteral("hicolor"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // A minimal theme with one 48-pixel Threshold folder, so the 48-pixel request below is
    // answered from the red file.
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    index.close();
    QImage drawn(48, 48, QImage::Format_ARGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(theme + QStringLiteral("/48x48/apps/org.example.vistrel.png")));

    const IconThemes lookup(themes.path());
    // The name is what a StatusNotifierItem host is given as IconName.
    const QIcon icon = applicationIcon();
    EXPECT_EQ(icon.name(), QStringLiteral("org.example.vistrel"));
    // A red centre shows the theme's own file was drawn.
    EXPECT_EQ(icon.pixmap(48).toImage().pixel(24, 24), qRgb(255, 0, 0));
}
