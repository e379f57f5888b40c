#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vistrel {

// The window's visibility: the percentage held as text in `txtTrans`, the knob `imgVS` on its
// track, and the window's opacity. Every change of the text applies the opacity, moves
// the knob and stores the text as `Visibility`.
class TransparencyControl : public QObject
{
    Q_OBJECT

public:
    using SettingWriter = std::function<void(const QString& value)>;

    TransparencyControl(QWidget* window, QLineEdit* txtTrans, QLabel* imgVS, SettingWriter writeVisibility);

    // Opacity 0-255 last derived from the percentage; 0 until the first change.
    int alpha() const { return m_alpha; }
    // True once the change rule has run; the knob's drag follows the value only from then on.
    bool knobInSync() const { return m_knobSync; }

    // Applies the opacity of alpha() to the window and stores the percentage once more.
    void applyLayered();

private:
    void onTextChanged(const QString& text);
    void applyOpacity();

    QPointer<QWidget> m_window;
    QLineEdit* m_txtTrans;
    QLabel* m_imgVS;
    SettingWriter m_writeVisibility;
    int m_alpha = 0;
    bool m_knobSync = false;
};

} // namespace vistrel
