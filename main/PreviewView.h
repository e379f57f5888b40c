#pragma once

#include <QString>
#include <QWidget>

namespace vistrel {

// The preview browser `previewH`: navigated to a page file or to "about:blank", it reads the
// page and draws the small part of HTML that preview pages use.
class PreviewView : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewView(QWidget* parent = nullptr);

    // A file path or "about:blank".
    void navigate(const QString& target);
    // Where the view was last navigated to.
    QString location() const { return m_location; }

signals:
    void navigated(const QString& target);

private:
    QString m_location;
};

} // namespace vistrel
