#pragma once

#include "Twips.h"
#include "common/VisibilityKnob.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vistrel {

// The window's visibility: the percentage held as text in `txtTrans`, the knob `imgVS` dragged
// along its track, and the window's opacity. Every change of the text applies the opacity, moves
// the knob and stores the text as `Visibility`; a drag sets the text as the knob goes.
class VisibilityControl : public QObject
{
    Q_OBJECT

public:
    // `synced` is false for the steps of a drag: the value is stored at once but reaches the disk
    // only with the step that ends the drag, so a drag stays smooth.
    using SettingWriter = std::function<void(const QString& value, bool synced)>;

    // `track` is the slider in twips on the window: the track `lblVS` and the knob's width;
    // `layout` turns them into pixels.
    VisibilityControl(QWidget* window, QLineEdit* txtTrans, QLabel* imgVS, KnobTrack track, TwipLayout layout,
                      SettingWriter writeVisibility);

    // Opacity 0-255 last derived from the percentage; 0 until the first change.
    int alpha() const { return m_alpha; }
    // True once the change rule has run; the knob's drag follows the value only from then on.
    bool knobInSync() const { return m_knobSync; }
    bool dragging() const { return m_drag; }
    // The knob's left edge on the window, in twips.
    int knobLeft() const { return m_knobLeft; }

    // The window was laid out again at another scale: the knob stays at its value.
    void setLayout(TwipLayout layout)
    {
        m_layout = layout;
        moveKnob(m_knobLeft);
    }

    // Applies the opacity of alpha() to the window and stores the percentage once more.
    void applyLayered();

    // The range the knob settles in, and what the keyboard and assistive technology move it within.
    static constexpr int kMinimumPercent = 29;
    static constexpr int kMaximumPercent = 100;
    // The percentage the knob stands for now.
    int knobValue() const;
    // Puts `percent`, kept within the settled range, in force as a released drag would.
    void setKnobValue(int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void onMouseDown(int mouseX);
    void onMouseMove(int mouseX);
    void onMouseUp();
    bool onKeyPress(int key);
    void moveKnob(int leftTwips);
    void applyOpacity();

    QPointer<QWidget> m_window;
    QLineEdit* m_txtTrans;
    QLabel* m_imgVS;
    KnobTrack m_track;
    TwipLayout m_layout;
    SettingWriter m_writeVisibility;
    int m_alpha = 0;
    int m_knobLeft = 0;
    int m_dragStartX = 0;
    bool m_drag = false;
    bool m_unsyncedSteps = false;
    bool m_knobSync = false;
};

} // namespace vistrel
