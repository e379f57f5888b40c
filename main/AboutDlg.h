#pragma once

#include <QDialog>

class QLabel;

namespace vistrel {

class UrlOpener;

// "About Vistrel": the author's e-mail address and the product's home page, each a link that
// opens with the desktop's mail program or browser.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    AboutDlg(UrlOpener* urlOpener, QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UrlOpener* m_urlOpener;
    QLabel* m_lblEMail = nullptr;
    QLabel* m_lblProduct = nullptr;
};

} // namespace vistrel
