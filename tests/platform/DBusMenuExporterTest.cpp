/*
 * Drives DBusMenuExporter over a QMenu without any bus, reading its answers straight from
 * layout(), handleEvent() and revision(), and checks the icon conversion iconPixmaps(). The layout
 * is a tree of DBusMenuLayout nodes with id 0 for the menu itself, and later calls find entries by
 * the ids an earlier layout handed out. A click is answered at once, but its action runs only from
 * the event loop, and menu changes are gathered into one layoutUpdated signal, so the tests run
 * QCoreApplication::processEvents() before counting.
 */
#include "platform/DBusMenuExporter.h"
#include "platform/StatusNotifierTypes.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace vistrel {
namespace {

// The exporter is driven directly: a connection to no bus publishes nothing, and the protocol's
// answers are what its methods return.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// An entry without a label property gives an empty text.
QString label(const DBusMenuLayout& entry)
{
    return entry.properties.value(QStringLiteral("label")).toString();
}

struct LabelCase
{
    const char* text;
    const char* label;
};

TEST(DBusMenuExporterTest, writesMnemonicsAsTheMenuProtocolDoes)
{
    // An ampersand marks the mnemonic and becomes an underscore, and a doubled ampersand is a
    // literal one. An underscore already in the text is doubled so it is not read as a mnemonic.
    // Only the first mnemonic survives, and a trailing ampersand with nothing to mark stays as it
    // is.
    const LabelCase cases[] = {
        {"&Open Main Window", "_Open Main Window"},
        {"E&xit", "E_xit"},
        {"Save && Quit", "Save & Quit"},
        {"snake_case", "snake__case"},
        {"&First &Second", "_First Second"},
        {"Ends with &", "Ends with &"},
        {"Plain", "Plain"},
    };
    for (const LabelCase& c : cases) {
        // A fresh menu and exporter for each case, so each layout holds exactly that one entry.
        QMenu menu;
        menu.addAction(QString::fromUtf8(c.text));
        DBusMenuExporter exporter(noBus(), &menu);
        const DBusMenuLayout root = exporter.layout(0, -1);
        ASSERT_EQ(root.children.size(), 1) << c.text;
        EXPECT_EQ(label(root.children.front()), QString::fromUtf8(c.label)) << c.text;
    }
}

// The tray menu's shape: an entry, a separator, a submenu with a disabled entry.
class TrayMenu : public ::testing::Test
{
protected:
    TrayMenu()
    {
        m_open = m_menu.addAction(QStringLiteral("&Open"));
        m_menu.addSeparator();
        m_submenu = m_menu.addMenu(QStringLiteral("&Auto Change"));
        m_enable = m_submenu->addAction(QStringLiteral("&Enable"));
        m_disable = m_submenu->addAction(QStringLiteral("&Disable"));
        m_disable->setEnabled(false);
        // Declared after the menu and actions, the exporter is destroyed before the menu it reads,
        // since members go in reverse order of declaration.
        m_exporter = std::make_unique<DBusMenuExporter>(noBus(), &m_menu);
    }

    QMenu m_menu;
    QAction* m_open = nullptr;
    QMenu* m_submenu = nullptr;
    QAction* m_enable = nullptr;
    QAction* m_disable = nullptr;
    std::unique_ptr<DBusMenuExporter> m_exporter;
};

TEST_F(TrayMenu, laysOutEntriesSeparatorsAndSubmenus)
{
    // Depth -1 asks for every level below the given id.
    const DBusMenuLayout root = m_exporter->layout(0, -1);
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.children.size(), 3);
    EXPECT_EQ(label(root.children[0]), QStringLiteral("_Open"));
    EXPECT_EQ(root.children[1].properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    const DBusMenuLayout& autoChange = root.children[2];
    EXPECT_EQ(autoChange.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    ASSERT_EQ(autoChange.children.size(), 2);
    EXPECT_TRUE(autoChange.children[0].properties.value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(autoChange.children[1].properties.value(QStringLiteral("enabled")).toBool());

    // Every entry keeps its id from one layout to the next, and a m_submenu's own layout is the
    // same as the part of the whole.
    const DBusMenuLayout again = m_exporter->layout(0, -1);
    EXPECT_EQ(again.children[2].children[1].id, autoChange.children[1].id);
    const DBusMenuLayout below = m_exporter->layout(autoChange.id, -1);
    ASSERT_EQ(below.children.size(), 2);
    EXPECT_EQ(label(below.children[0]), QStringLiteral("_Enable"));
}

TEST_F(TrayMenu, givesOnlyTheLevelsAskedFor)
{
    // Depth 1 gives the root's children without theirs; depth 0 gives the root alone.
    const DBusMenuLayout root = m_exporter->layout(0, 1);
    ASSERT_EQ(root.children.size(), 3);
    EXPECT_TRUE(root.children[2].children.isEmpty());
    EXPECT_TRUE(m_exporter->layout(0, 0).children.isEmpty());
}

TEST_F(TrayMenu, clickRunsTheEnabledActionOnceAfterTheAnswer)
{
    const DBusMenuLayout root = m_exporter->layout(0, -1);
    const int openId = root.children[0].id;
    const int disableId = root.children[2].children[1].id;
    QSignalSpy opened(m_open, &QAction::triggered);
    QSignalSpy disabled(m_disable, &QAction::triggered);

    // Both calls return true because both ids are known, even though the second entry's action is
    // disabled and never fires.
    EXPECT_TRUE(m_exporter->handleEvent(openId, QStringLiteral("clicked")));
    EXPECT_TRUE(m_exporter->handleEvent(disableId, QStringLiteral("clicked")));
    // The host's call is answered before the action runs.
    EXPECT_EQ(opened.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(disabled.count(), 0);

    // An event other than a click is accepted and runs nothing; an id that no layout gave out is
    // refused.
    EXPECT_TRUE(m_exporter->handleEvent(openId, QStringLiteral("hovered")));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(m_exporter->handleEvent(9999, QStringLiteral("clicked")));
}

TEST_F(TrayMenu, tellsTheHostOfChangesOnceForMany)
{
    m_exporter->layout(0, -1);
    QSignalSpy updated(m_exporter.get(), &DBusMenuExporter::layoutUpdated);
    const uint before = m_exporter->revision();
    // Three changes are made before the event loop runs; together they must bring exactly one
    // signal, carrying the new revision.
    m_enable->setEnabled(false);
    m_disable->setEnabled(true);
    m_open->setText(QStringLiteral("&Open Main Window"));
    QCoreApplication::processEvents();
    ASSERT_EQ(updated.count(), 1);
    EXPECT_GT(m_exporter->revision(), before);
    EXPECT_EQ(updated.front().at(0).toUInt(), m_exporter->revision());
    const DBusMenuLayout root = m_exporter->layout(0, -1);
    EXPECT_EQ(label(root.children[0]), QStringLiteral("_Open Main Window"));
    EXPECT_FALSE(root.children[2].children[0].properties.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(root.children[2].children[1].properties.value(QStringLiteral("enabled")).toBool());
}

TEST(StatusNotifierTypesTest, iconPicturesAreArgbInNetworkByteOrder)
{
    QPixmap red(16, 16);
    red.fill(QColor(255, 0, 0, 255));
    const SniIconPixmapList pixmaps = iconPixmaps(QIcon(red));
    ASSERT_FALSE(pixmaps.isEmpty());
    for (const SniIconPixmap& pixmap : pixmaps) {
        // Four bytes per pixel, so a 16 by 16 picture is 1024 bytes, and its first four bytes are
        // the top-left pixel's alpha, red, green and blue.
        ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
        EXPECT_EQ(quint8(pixmap.bytes[0]), 0xff); // alpha
        EXPECT_EQ(quint8(pixmap.bytes[1]), 0xff); // red
        EXPECT_EQ(quint8(pixmap.bytes[2]), 0x00); // green
        EXPECT_EQ(quint8(pixmap.bytes[3]), 0x00); // blue
    }
    // A null icon yields no pictures at all.
    EXPECT_TRUE(iconPixmaps(QIcon()).isEmpty());
}

} // namespace
} // namespace vistrel
