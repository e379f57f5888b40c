/*
 * Publishes a QMenu over D-Bus: a private adaptor answers the host's calls by forwarding them to
 * DBusMenuExporter. The exporter gives each QAction a lasting integer id the first time it meets
 * it, builds layouts and property maps from the live menu, and runs clicks. Id 0 stands for the
 * root menu. Event filters on the root menu, and on each submenu met while assigning ids, turn
 * action changes into one deferred revision bump and layoutUpdated signal, which the adaptor
 * relays as LayoutUpdated.
 */
#include "DBusMenuExporter.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QEvent>
#include <QMenu>
#include <QTimer>

namespace vistrel {

namespace {

// The menu protocol marks the mnemonic with `_` where Qt uses `&`; a literal underscore is
// doubled, a literal ampersand (`&&`) is single.
QString dbusMenuLabel(const QString& text)
{
    // Worked through: "Save && Ex_it" gives "Save & Ex__it", and "&File" gives "_File". Only the
    // first single '&' becomes '_'; later ones are dropped and their letter kept. A '&' at the
    // very end has no next character, so it falls to the last branch and is copied as is.
    QString label;
    bool mnemonicDone = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < text.size()) {
            if (text.at(i + 1) == QLatin1Char('&')) {
                label += QLatin1Char('&');
                ++i;
            } else if (!mnemonicDone) {
                label += QLatin1Char('_');
                mnemonicDone = true;
            }
        } else {
            label += c;
        }
    }
    return label;
}

// The interface itself: Qt's D-Bus calls the slots by their names and reads the properties.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor is a child of the exporter, so it lives and dies with it; the exporter's
    // layoutUpdated is forwarded as the D-Bus LayoutUpdated signal.
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter) : QDBusAbstractAdaptor(exporter), m_exporter(exporter)
    {
        connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The property-name filter is ignored, so every property is sent. The revision returned lets
    // the host match this layout to the last LayoutUpdated.
    uint GetLayout(int parentId, int recursionDepth, const QStringList&, vistrel::DBusMenuLayout& layout)
    {
        layout = m_exporter->layout(parentId, recursionDepth);
        return m_exporter->revision();
    }
    QList<vistrel::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList&)
    {
        QList<DBusMenuItemProperties> items;
        for (const int id : ids) {
            // An unknown id gets an empty property map rather than being left out of the answer.
            items.append({id, m_exporter->properties(id)});
        }
        return items;
    }
    QDBusVariant GetProperty(int id, const QString& name)
    {
        return QDBusVariant(m_exporter->properties(id).value(name));
    }
    // The event's data and timestamp are ignored, and an unknown id goes unreported because the
    // result is discarded.
    void Event(int id, const QString& eventId, const QDBusVariant&, uint) { m_exporter->handleEvent(id, eventId); }
    QList<int> EventGroup(const QList<vistrel::DBusMenuEvent>& events)
    {
        QList<int> unknown;
        for (const DBusMenuEvent& event : events) {
            // Ids that handleEvent does not know are returned to the host as the group's errors.
            if (!m_exporter->handleEvent(event.id, event.eventId)) {
                unknown.append(event.id);
            }
        }
        return unknown;
    }
    bool AboutToShow(int id) { return m_exporter->aboutToShow(id); }
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        // Each id only gets its menu's aboutToShow emitted; no id is reported as needing an update
        // or as an error.
        for (const int id : ids) {
            m_exporter->aboutToShow(id);
        }
        idErrors.clear();
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);

private:
    DBusMenuExporter* m_exporter;
};

} // namespace

DBusMenuExporter::DBusMenuExporter(const QDBusConnection& bus, QMenu* menu) : m_bus(bus), m_menu(menu)
{
    // Registration comes first so the adaptor's custom argument types can be marshalled once the
    // object is exported.
    registerStatusNotifierTypes();
    new DBusMenuAdaptor(this);
    // m_published records success, so the destructor unregisters only what was registered.
    m_published = m_bus.registerObject(kPath, this, QDBusConnection::ExportAdaptors);
    // Only the root is followed here; submenus are followed as idOf meets their actions.
    follow(menu);
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (m_published) {
        m_bus.unregisterObject(kPath);
    }
}

void DBusMenuExporter::follow(QMenu* menu)
{
    if (menu) {
        menu->installEventFilter(this);
    }
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        changed();
        break;
    default:
        break;
    }
    // The event is passed on, never swallowed, so the menu still handles it.
    return QObject::eventFilter(watched, event);
}

// Many changes at once (a submenu's entries enabled and disabled together) make one new layout.
void DBusMenuExporter::changed()
{
    // While a report is queued, further changes only join it.
    if (m_changePending) {
        return;
    }
    m_changePending = true;
    // The zero-delay timer fires after the current event handling. For example, ten ActionChanged
    // events in one burst raise the revision once, from 1 to 2. Parent 0 tells the host that the
    // whole tree changed.
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        ++m_revision;
        emit layoutUpdated(m_revision, 0);
    });
}

int DBusMenuExporter::idOf(QAction* action)
{
    const auto found = m_ids.constFind(action);
    if (found != m_ids.constEnd()) {
        return *found;
    }
    // Ids start at 1 and only grow, so 0 stays free for the root.
    const int id = m_nextId++;
    m_ids.insert(action, id);
    m_actions.insert(id, action);
    // Both maps drop the action when it is destroyed, so later lookups by its id find nothing.
    connect(action, &QObject::destroyed, this, [this, action, id] {
        m_ids.remove(action);
        m_actions.remove(id);
    });
    if (action->menu()) {
        follow(action->menu());
    }
    return id;
}

QMenu* DBusMenuExporter::menuOf(int id) const
{
    if (id == 0) {
        return m_menu;
    }
    // The QPointer reads null once the action is gone, so a stale id gives no menu.
    const QPointer<QAction> action = m_actions.value(id);
    return action ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::properties(int id)
{
    if (id == 0) {
        // The root has no action of its own, so it only announces that it has children.
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    }
    QAction* action = m_actions.value(id);
    if (!action) {
        // An id that was never given out, or whose action was destroyed, yields an empty map.
        return {};
    }
    QVariantMap properties;
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        properties.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
    }
    properties.insert(QStringLiteral("enabled"), action->isEnabled());
    properties.insert(QStringLiteral("visible"), action->isVisible());
    if (action->menu()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (action->isCheckable()) {
        // Checkable actions in an exclusive group show as radio items and others as checkmarks;
        // toggle-state is 1 or 0.
        properties.insert(QStringLiteral("toggle-type"), action->actionGroup() && action->actionGroup()->isExclusive()
                                                             ? QStringLiteral("radio")
                                                             : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    return properties;
}

DBusMenuLayout DBusMenuExporter::entry(QAction* action, int depth)
{
    DBusMenuLayout item;
    item.id = idOf(action);
    item.properties = properties(item.id);
    // depth counts down by one per level; -1 never reaches 0, so it means all levels. For example,
    // layout(0, 1) calls entry with depth 0, which gives the top entries without their children.
    if (QMenu* submenu = action->menu(); submenu && depth != 0) {
        for (QAction* child : submenu->actions()) {
            item.children.append(entry(child, depth - 1));
        }
    }
    return item;
}

DBusMenuLayout DBusMenuExporter::layout(int parentId, int depth)
{
    DBusMenuLayout root;
    root.id = parentId;
    root.properties = properties(parentId);
    if (QMenu* menu = menuOf(parentId); menu && depth != 0) {
        for (QAction* action : menu->actions()) {
            root.children.append(entry(action, depth - 1));
        }
    }
    return root;
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId)
{
    // Id 0 is accepted for the root, which has no action; any other id must map to a live action.
    if (id != 0 && !m_actions.value(id)) {
        return false;
    }
    if (eventId == QLatin1String("clicked") && id != 0) {
        // The host's call is answered first: the action may open a dialog that runs for long.
        QTimer::singleShot(0, this, [action = m_actions.value(id)] {
            if (action && action->isEnabled() && !action->menu()) {
                action->trigger();
            }
        });
    } else if (eventId == QLatin1String("opened")) {
        // A submenu being opened is treated like AboutToShow.
        aboutToShow(id);
    }
    return true;
}

bool DBusMenuExporter::aboutToShow(int id)
{
    if (QMenu* menu = menuOf(id)) {
        // Emitting the menu's own aboutToShow lets code that fills a menu on that signal run
        // before the host shows it.
        emit menu->aboutToShow();
    }
    // The layout is sent again whenever it changes, so the host never needs to ask for it here.
    return false;
}

} // namespace vistrel

#include "DBusMenuExporter.moc"
