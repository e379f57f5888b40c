/*
 * Checks urlForOpening. The listed web, mail and file addresses, including an upper-case scheme,
 * come back equal to their strict-mode parse. Other text, even "javascript:alert(1)", becomes a
 * file URL. Absolute paths are kept and relative ones are resolved against the current folder.
 * Empty or blank text gives an invalid URL, which DesktopUrlOpener refuses to open.
 */
#include "platform/DesktopUrlOpener.h"

#include <QDir>

#include <gtest/gtest.h>

#include <vector>

namespace vistrel {
namespace {

TEST(UrlOpenerTest, addressesStayAddresses)
{
    for (const QString& address :
         {QStringLiteral("https://example.com/vistrel?q=a+b#top"), QStringLiteral("http://example.com/"),
          QStringLiteral("mailto:author@example.com?subject=Vistrel"), QStringLiteral("file:///tmp/x.chm"),
          QStringLiteral("HTTPS://EXAMPLE.COM/")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(urlForOpening(address), QUrl(address, QUrl::StrictMode));
    }
}

TEST(UrlOpenerTest, pathsBecomeFileAddresses)
{
    // In a path, '#', '?' and "%20" stay literal characters rather than starting a fragment or
    // query or being decoded.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("/app/Help/kelvo.chm"), QStringLiteral("/app/Help/kelvo.chm")},
        {QStringLiteral("/tmp/a b#c?d%20.chm"), QStringLiteral("/tmp/a b#c?d%20.chm")},
        {QStringLiteral("relative/file.txt"), QDir::currentPath() + QStringLiteral("/relative/file.txt")},
        {QStringLiteral("javascript:alert(1)"), QDir::currentPath() + QStringLiteral("/javascript:alert(1)")},
        {QStringLiteral("/ünï côdé/x"), QStringLiteral("/ünï côdé/x")},
    };
    for (const auto& [text, path] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Each case must come back as a local file whose path equals the expected one exactly.
        const QUrl url = urlForOpening(text);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), path);
    }
}

TEST(UrlOpenerTest, emptyTextOpensNothing)
{
    EXPECT_FALSE(urlForOpening(QString()).isValid());
    EXPECT_FALSE(urlForOpening(QStringLiteral("  ")).isValid());
    EXPECT_FALSE(DesktopUrlOpener().open(QString()));
}

} // namespace
} // namespace vistrel
