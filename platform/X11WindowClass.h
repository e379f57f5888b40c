#pragma once

#include <QByteArray>
#include <QObject>

namespace vistrel {

// Gives every top-level X11 window of the program the window class `className` (the class part of
// WM_CLASS), keeping the instance part that Qt set. Qt names the class after the application's
// name, but desktops match a window to its menu entry by the class (the entry's StartupWMClass,
// or a desktop file named after it), so without this the program's windows would show no icon
// and no grouping in a GNOME dash or a task bar. Installed on the application; does nothing on
// other platforms.
class X11WindowClass : public QObject
{
public:
    X11WindowClass(QByteArray className, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QByteArray m_className;
};

} // namespace vistrel
