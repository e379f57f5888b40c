#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vistrel {

class UrlOpener;

// The read-me window: the deciphered text, a link to write to the author, a link to the online
// help page and "Close".
class frmHlp : public QWidget
{
    Q_OBJECT

public:
    frmHlp(const QString& readmeText, UrlOpener& urlOpener, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSite();
    QLabel* makeLink(const QString& objectName, const QString& caption, const QString& toolTip);

    UrlOpener& urlOpener_;
    QPlainTextEdit* Text1 = nullptr;
    QLabel* lblEmail = nullptr;
    QLabel* lblSite = nullptr;
    QPushButton* cmdClose = nullptr;
};

} // namespace vistrel
