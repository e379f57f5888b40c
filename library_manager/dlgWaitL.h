#pragma once

#include <QDialog>

namespace vistrel {

// The small "please wait" window shown while the library manager works. It sits in the middle of
// the screen above other windows, and refuses to be closed until its owner sets allowExit.
class dlgWaitL : public QDialog
{
public:
    explicit dlgWaitL(QWidget* owner);

    bool allowExit = false;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeOnTop();
};

} // namespace vistrel
