#pragma once

#include <QDialog>

namespace vistrel {

class LinkLabel;
class UrlOpener;

// "About Vistrel": the author's e-mail address and the product's home page, each a link that
// opens with the desktop's mail program or browser.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    AboutDlg(UrlOpener* urlOpener, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    UrlOpener* m_urlOpener;
    LinkLabel* m_lblEMail = nullptr;
    LinkLabel* m_lblProduct = nullptr;
};

} // namespace vistrel
