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

    UrlOpener& m_urlOpener;
    QPlainTextEdit* m_Text1 = nullptr;
    LinkLabel* m_lblEmail = nullptr;
    LinkLabel* m_lblSite = nullptr;
    QPushButton* m_cmdClose = nullptr;
};

} // namespace vistrel
