#include "TransparencyControl.h"

#include "Pictures.h"
#include "Twips.h"
#include "common/SettingRules.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace vistrel {

namespace {

// The mouse's place inside the knob, in the window's unit.
int twipsOf(const QMouseEvent* event)
{
    return static_cast<int>(std::lround(event->position().x() * 15));
}

// A native Wayland client cannot set its window's opacity (the protocol has no such request;
// QWindow::setOpacity does nothing there). It can hand the compositor pixels with alpha, which
// every compositor blends with what lies below.
bool opacityCanBeSet()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TransparencyControl::TransparencyControl(QWidget* window, QLineEdit* txtTrans, QLabel* imgVS, KnobTrack track,
                                         SettingWriter writeVisibility)
    : QObject(window), m_window(window), m_txtTrans(txtTrans), m_imgVS(imgVS), m_track(track),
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
    connect(m_txtTrans, &QLineEdit::textChanged, this, &TransparencyControl::onTextChanged);
    // Moves over the knob set its tooltip even while no button is held.
    m_imgVS->setMouseTracking(true);
    m_imgVS->installEventFilter(this);
}

bool TransparencyControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_imgVS)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        onMouseDown(twipsOf(static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseMove:
        onMouseMove(twipsOf(static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        onMouseUp();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TransparencyControl::onMouseDown(int mouseX)
{
    m_imgVS->setPixmap(knobPicture(true));
    m_dragStartX = mouseX;
    m_drag = true;
}

void TransparencyControl::onMouseMove(int mouseX)
{
    if (m_drag)
        moveKnob(draggedKnobLeft(m_track, m_knobLeft, mouseX, m_dragStartX));
    const int percent = knobPercent(m_track, m_knobLeft);
    m_imgVS->setToolTip(QString::fromStdString(knobTooltip(percent)));
    if (m_knobSync)
        m_txtTrans->setText(QString::number(percent));
}

void TransparencyControl::onMouseUp()
{
    m_imgVS->setPixmap(knobPicture(false));
    m_drag = false;
    if (const auto released = releasedVisibility(m_txtTrans->text().toStdString()))
        m_txtTrans->setText(QString::fromStdString(*released));
    // The last step of the drag was stored without reaching the disk: it does now.
    if (m_unsyncedSteps && m_writeVisibility)
        m_writeVisibility(m_txtTrans->text(), true);
    m_unsyncedSteps = false;
}

void TransparencyControl::moveKnob(int leftTwips)
{
    m_knobLeft = leftTwips;
    m_imgVS->move(twipsToPixels(leftTwips), m_imgVS->y());
}

void TransparencyControl::onTextChanged(const QString& text)
{
    const std::string percentage = text.toStdString();
    if (const auto alpha = visibilityAlpha(percentage))
        m_alpha = *alpha;
    // The knob snaps to 10 twips per whole percent; a value that is no number leaves it in place.
    if (const auto left = snappedKnobLeft(m_track, percentage)) {
        m_knobSync = false;
        moveKnob(*left);
        m_knobSync = true;
    }
    if (visibilityAlpha(percentage))
        applyOpacity();
    // The text is stored as it stands, a number or not.
    if (m_writeVisibility)
        m_writeVisibility(text, !m_drag);
    m_unsyncedSteps = m_drag;
}

void TransparencyControl::applyOpacity()
{
    if (!m_window || m_alpha < 0 || m_alpha > 255)
        return;
    if (opacityCanBeSet()) {
        m_window->setWindowOpacity(m_alpha / 255.0);
        return;
    }
    if (!m_window->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // The whole window, background and controls, drawn at the opacity; an opaque window is drawn
    // straight, without the effect's extra pass.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_window->graphicsEffect());
    if (m_alpha == 255) {
        if (effect)
            m_window->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_window);
        m_window->setGraphicsEffect(effect);
    }
    effect->setOpacity(m_alpha / 255.0);
}

void TransparencyControl::applyLayered()
{
    applyOpacity();
    if (m_writeVisibility)
        m_writeVisibility(m_txtTrans->text(), true);
}

} // namespace vistrel
