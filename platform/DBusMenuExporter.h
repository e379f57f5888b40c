#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;

namespace vistrel {

// A QMenu published on the bus in the com.canonical.dbusmenu protocol, as StatusNotifierItem
// hosts read the menu of an item: the entries with their labels, states and submenus, and the
// host's click on one runs its action. The menu's changes reach the host as new layouts.
class DBusMenuExporter : public QObject
{
    Q_OBJECT

public:
    static inline const QString kPath = QStringLiteral("/MenuBar");

    DBusMenuExporter(const QDBusConnection& bus, QMenu* menu);
    ~DBusMenuExporter() override;
    DBusMenuExporter(const DBusMenuExporter&) = delete;
    DBusMenuExporter& operator=(const DBusMenuExporter&) = delete;

    // The layout below `parentId` (0 the menu itself), `depth` levels deep (-1 all).
    DBusMenuLayout layout(int parentId, int depth);
    QVariantMap properties(int id);
    // A host's event on an entry; false when no entry has the id.
    bool handleEvent(int id, const QString& eventId);
    bool aboutToShow(int id);
    uint revision() const { return m_revision; }

signals:
    void layoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int idOf(QAction* action);
    QMenu* menuOf(int id) const;
    DBusMenuLayout entry(QAction* action, int depth);
    void follow(QMenu* menu);
    void changed();

    QDBusConnection m_bus;
    QPointer<QMenu> m_menu;
    bool m_published = false;
    uint m_revision = 1;
    bool m_changePending = false;
    int m_nextId = 1;
    QHash<QAction*, int> m_ids;
    QHash<int, QPointer<QAction>> m_actions;
};

} // namespace vistrel
