/*
 * A caption that acts as a link, for mouse, keyboard and assistive technology alike. Qt's
 * accessibility layer reaches LinkAccessible through a factory that the first constructor
 * installs. That interface reports a Link role, falls back on the caption and tooltip for name and
 * description, and turns its press action into the same activated() signal that a click or key
 * emits. Painting adds a focus frame fitted to the caption text rather than to the whole widget.
 */
#include "LinkLabel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace vistrel {

namespace {

class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const auto* link = static_cast<const LinkLabel*>(object());
        // An explicit accessible name or description always wins; the caption and the tooltip only
        // fill in when none was set.
        if (t == QAccessible::Name && link->accessibleName().isEmpty()) {
            return link->text();
        }
        if (t == QAccessible::Description && link->accessibleDescription().isEmpty()) {
            return link->toolTip();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State result = QAccessibleWidget::state();
        result.linked = true;
        return result;
    }

    // The press action comes first, so it is the default action that screen readers offer.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            emit static_cast<LinkLabel*>(object())->activated();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }
};

QAccessibleInterface* linkAccessibleFactory(const QString&, QObject* object)
{
    // Every other object gets nullptr, which leaves Qt to find another factory or fall back on its
    // default interface.
    if (auto* link = qobject_cast<LinkLabel*>(object)) {
        return new LinkAccessible(link);
    }
    return nullptr;
}

} // namespace

LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // A function-local static runs the installation once per process, on the first LinkLabel made,
    // however many labels follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(linkAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Plain text keeps a caption containing markup from being read as rich text.
    setTextFormat(Qt::PlainText);
    // StrongFocus puts the label in the Tab order and lets a click focus it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Room for the focus frame around the caption.
    setContentsMargins(2, 1, 2, 1);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Enter on the numeric keypad arrives with KeypadModifier, so it counts as unmodified;
        // Ctrl+Space and the like pass on to QLabel.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            emit activated();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Checking the position means a press that is dragged off the label and released outside it
    // does not activate.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit activated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The frame is drawn over QLabel's own painting, so it has to come after it.
    if (!hasFocus()) {
        return;
    }
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Around the caption only, however wide the label is laid out.
    option.rect = style()
                      ->itemTextRect(fontMetrics(), contentsRect(),
                                     QStyle::visualAlignment(layoutDirection(), alignment()), isEnabled(), text())
                      .marginsAdded(contentsMargins())
                      .intersected(rect());
    // The frame is drawn against the window colour, so a style that picks a frame colour by
    // contrast picks it against the right background.
    option.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace vistrel
