#pragma once

#include "common/WarningPlan.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace vistrel {

class WarningLauncher;

// The disclaimer window. However it closes (its timer, a click anywhere, a key, the close box),
// it hands its plan to the launcher exactly once.
class frmwarning : public QWidget
{
    Q_OBJECT

public:
    frmwarning(WarningPlan plan, WarningLauncher& launcher, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's size and the disclaimer's font for the user's text size.
    void fitToText();

    WarningPlan m_plan;
    WarningLauncher& m_launcher;
    bool m_finished = false;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QTimer* m_Timer1 = nullptr;
};

} // namespace vistrel
