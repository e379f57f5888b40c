#include "TransparencyControl.h"

#include "Twips.h"
#include "common/SettingRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cmath>

namespace vistrel {

TransparencyControl::TransparencyControl(QWidget* window, QLineEdit* txtTrans, QLabel* imgVS,
                                         SettingWriter writeVisibility)
    : QObject(window), m_window(window), m_txtTrans(txtTrans), m_imgVS(imgVS),
      m_writeVisibility(std::move(writeVisibility))
{
    connect(m_txtTrans, &QLineEdit::textChanged, this, &TransparencyControl::onTextChanged);
}

void TransparencyControl::onTextChanged(const QString& text)
{
    const std::string percentage = text.toStdString();
    const auto alpha = visibilityAlpha(percentage);
    if (alpha) {
        m_alpha = *alpha;
        // The knob snaps to 10 twips per whole percent from the track's left edge.
        m_knobSync = false;
        const double value = settingAsNumber(percentage).value_or(0);
        const int knobLeftTwips = kTwipsVS_TrackLeft + 10 * static_cast<int>(std::floor(value));
        m_imgVS->move(twipsToPixels(knobLeftTwips), m_imgVS->y());
        m_knobSync = true;
        applyOpacity();
    }
    // The text is stored as it stands, a number or not.
    if (m_writeVisibility)
        m_writeVisibility(text);
}

void TransparencyControl::applyOpacity()
{
    if (m_window && m_alpha >= 0 && m_alpha <= 255)
        m_window->setWindowOpacity(m_alpha / 255.0);
}

void TransparencyControl::applyLayered()
{
    applyOpacity();
    if (m_writeVisibility)
        m_writeVisibility(m_txtTrans->text());
}

} // namespace vistrel
