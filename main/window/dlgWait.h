#pragma once

#include <QDialog>

namespace vistrel {

// The small "Loading wallpaper list..." window shown in front of everything while the list loads.
// The user cannot close it: only its owner, after setting allowExit.
class dlgWait : public QDialog
{
    Q_OBJECT

public:
    explicit dlgWait(QWidget* owner = nullptr);

    bool allowExit = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeOnTop();
};

} // namespace vistrel
