#include "VisibilityControl.h"

#include "Pictures.h"
#include "Twips.h"
#include "common/SettingValues.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vistrel {

namespace {

// A native Wayland client cannot set its window's opacity (the protocol has no such request;
// QWindow::setOpacity does nothing there). It can hand the compositor pixels with alpha, which
// every compositor blends with what lies below.
bool opacityCanBeSet()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

constexpr const char* kControlProperty = "vistrelVisibilityControl";

VisibilityControl* controlOf(QObject* knob)
{
    return knob ? qobject_cast<VisibilityControl*>(knob->property(kControlProperty).value<QObject*>()) : nullptr;
}

// The knob as assistive technology sees it: a slider with its value, range and a description that
// reads the percentage.
class KnobAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit KnobAccessible(QWidget* knob) : QAccessibleWidget(knob, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description || t == QAccessible::Value) {
            if (const VisibilityControl* control = controlOf(object())) {
                return t == QAccessible::Value ? QString::number(control->knobValue())
                                               : QString::fromStdString(knobTooltip(control->knobValue()));
            }
        }
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override
    {
        const VisibilityControl* control = controlOf(object());
        return control ? QVariant(control->knobValue()) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override
    {
        bool ok = false;
        const int percent = value.toInt(&ok);
        if (VisibilityControl* control = controlOf(object()); control && ok) {
            control->setKnobValue(percent);
        }
    }
    QVariant maximumValue() const override { return VisibilityControl::kMaximumPercent; }
    QVariant minimumValue() const override { return VisibilityControl::kMinimumPercent; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* knobAccessibleFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && controlOf(object)) {
        return new KnobAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

VisibilityControl::VisibilityControl(QWidget* window, QLineEdit* txtTrans, QLabel* imgVS, KnobTrack track,
                                     TwipLayout layout, SettingWriter writeVisibility)
    : QObject(window), m_window(window), m_txtTrans(txtTrans), m_imgVS(imgVS), m_track(track), m_layout(layout),
      m_writeVisibility(std::move(writeVisibility))
{
    m_knobLeft = m_track.left;
    // The window is made with an alpha channel, which can only be chosen before it is created: it
    // is then drawn at the knob's opacity. Its background is painted as before, not left clear.
    if (m_window && !opacityCanBeSet() && !m_window->testAttribute(Qt::WA_WState_Created)) {
        m_window->setAttribute(Qt::WA_TranslucentBackground);
        m_window->setAttribute(Qt::WA_NoSystemBackground, false);
        m_window->setAutoFillBackground(true);
    }
    connect(m_txtTrans, &QLineEdit::textChanged, this, &VisibilityControl::onTextChanged);
    // Moves over the knob set its tooltip even while no button is held.
    m_imgVS->setMouseTracking(true);
    m_imgVS->installEventFilter(this);
    // The knob is a slider for assistive technology (set up before anything asks about it, as the
    // answer is kept) and for the keyboard: it takes focus by Tab and by a click.
    m_imgVS->setProperty(kControlProperty, QVariant::fromValue<QObject*>(this));
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(knobAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_imgVS->setFocusPolicy(Qt::StrongFocus);
    if (m_imgVS->accessibleName().isEmpty()) {
        m_imgVS->setAccessibleName(QStringLiteral("Visibility"));
    }
}

bool VisibilityControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_imgVS) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        onMouseDown(m_layout.twipsOf(static_cast<QMouseEvent*>(event)->position().x()));
        return true;
    case QEvent::MouseMove:
        onMouseMove(m_layout.twipsOf(static_cast<QMouseEvent*>(event)->position().x()));
        return true;
    case QEvent::MouseButtonRelease:
        onMouseUp();
        return true;
    case QEvent::KeyPress:
        if (onKeyPress(static_cast<QKeyEvent*>(event)->key())) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    // While it has the focus the knob is drawn held, so a keyboard user sees where the focus is.
    case QEvent::FocusIn:
        m_imgVS->setPixmap(knobPicture(true));
        return QObject::eventFilter(watched, event);
    case QEvent::FocusOut:
        if (!m_drag) {
            m_imgVS->setPixmap(knobPicture(false));
        }
        return QObject::eventFilter(watched, event);
    default:
        return QObject::eventFilter(watched, event);
    }
}

void VisibilityControl::onMouseDown(int mouseX)
{
    m_imgVS->setPixmap(knobPicture(true));
    m_dragStartX = mouseX;
    m_drag = true;
}

void VisibilityControl::onMouseMove(int mouseX)
{
    if (m_drag) {
        moveKnob(draggedKnobLeft(m_track, m_knobLeft, mouseX, m_dragStartX));
    }
    const int percent = knobPercent(m_track, m_knobLeft);
    m_imgVS->setToolTip(QString::fromStdString(knobTooltip(percent)));
    if (m_knobSync) {
        m_txtTrans->setText(QString::number(percent));
    }
}

void VisibilityControl::onMouseUp()
{
    m_imgVS->setPixmap(knobPicture(false));
    m_drag = false;
    if (const auto released = releasedVisibility(m_txtTrans->text().toStdString())) {
        m_txtTrans->setText(QString::fromStdString(*released));
    }
    // The last step of the drag was stored without reaching the disk: it does now.
    if (m_unsyncedSteps && m_writeVisibility) {
        m_writeVisibility(m_txtTrans->text(), true);
    }
    m_unsyncedSteps = false;
}

bool VisibilityControl::onKeyPress(int key)
{
    // Keys move the knob as a slider's do: one percent a step, ten a page, the limits at Home and End.
    const int value = knobValue();
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        setKnobValue(value - 1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setKnobValue(value + 1);
        return true;
    case Qt::Key_PageDown:
        setKnobValue(value - 10);
        return true;
    case Qt::Key_PageUp:
        setKnobValue(value + 10);
        return true;
    case Qt::Key_Home:
        setKnobValue(kMinimumPercent);
        return true;
    case Qt::Key_End:
        setKnobValue(kMaximumPercent);
        return true;
    default:
        return false;
    }
}

int VisibilityControl::knobValue() const
{
    return knobPercent(m_track, m_knobLeft);
}

void VisibilityControl::setKnobValue(int percent)
{
    // A step is a whole drag at once: the value is written and reaches the disk, within the range a
    // released knob settles in.
    const QString text = QString::number(std::clamp(percent, kMinimumPercent, kMaximumPercent));
    if (text == m_txtTrans->text()) {
        return;
    }
    m_txtTrans->setText(text);
    m_imgVS->setToolTip(QString::fromStdString(knobTooltip(knobValue())));
}

void VisibilityControl::moveKnob(int leftTwips)
{
    const bool moved = leftTwips != m_knobLeft;
    m_knobLeft = leftTwips;
    m_imgVS->move(m_layout.pixels(leftTwips), m_imgVS->y());
    // A tooltip once shown keeps reading the value where the knob settles, after a drag too.
    if (moved && !m_imgVS->toolTip().isEmpty()) {
        m_imgVS->setToolTip(QString::fromStdString(knobTooltip(knobValue())));
    }
    if (moved && QAccessible::isActive()) {
        QAccessibleValueChangeEvent valueChange(m_imgVS, knobValue());
        QAccessible::updateAccessibility(&valueChange);
        QAccessibleEvent descriptionChange(m_imgVS, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&descriptionChange);
    }
}

void VisibilityControl::onTextChanged(const QString& text)
{
    const std::string percentage = text.toStdString();
    if (const auto alpha = visibilityAlpha(percentage)) {
        m_alpha = *alpha;
    }
    // The knob snaps to 10 twips per whole percent; a value that is no number leaves it in place.
    if (const auto left = snappedKnobLeft(m_track, percentage)) {
        m_knobSync = false;
        moveKnob(*left);
        m_knobSync = true;
    }
    if (visibilityAlpha(percentage)) {
        applyOpacity();
    }
    // The text is stored as it stands, a number or not.
    if (m_writeVisibility) {
        m_writeVisibility(text, !m_drag);
    }
    m_unsyncedSteps = m_drag;
}

void VisibilityControl::applyOpacity()
{
    if (!m_window || m_alpha < 0 || m_alpha > 255) {
        return;
    }
    if (opacityCanBeSet()) {
        m_window->setWindowOpacity(m_alpha / 255.0);
        return;
    }
    if (!m_window->testAttribute(Qt::WA_TranslucentBackground)) {
        return;
    }
    // The whole window, background and controls, drawn at the opacity; an opaque window is drawn
    // straight, without the effect's extra pass.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_window->graphicsEffect());
    if (m_alpha == 255) {
        if (effect) {
            m_window->setGraphicsEffect(nullptr);
        }
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_window);
        m_window->setGraphicsEffect(effect);
    }
    effect->setOpacity(m_alpha / 255.0);
}

void VisibilityControl::applyLayered()
{
    applyOpacity();
    if (m_writeVisibility) {
        m_writeVisibility(m_txtTrans->text(), true);
    }
}

} // namespace vistrel
