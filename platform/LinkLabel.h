#pragma once

#include <QLabel>

namespace vistrel {

// A caption that opens something, drawn as a link: a click, or Enter or Space while it has the
// focus, activates it. It is in the Tab order, shows where the focus is, and assistive technology
// sees it as a link that can be pressed.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vistrel
