#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace vistrel {

class LinkLabel;
class UrlOpener;

// The read-me window: the deciphered text, a link to write to the author, a link to the online
// help page and "Close".
class frmHlp : public QWidget
{
    Q_OBJECT

public:
    frmHlp(const QString& readmeText, UrlOpener& urlOpener, QWidget* parent = nullptr);

private:
    void openSite();
    LinkLabel* makeLink(const QString& objectName, const QString& caption, const QString& toolTip);

    UrlOpener& urlOpener_;
    QPlainTextEdit* Text1 = nullptr;
    LinkLabel* lblEmail = nullptr;
    LinkLabel* lblSite = nullptr;
    QPushButton* cmdClose = nullptr;
};

} // namespace vistrel
