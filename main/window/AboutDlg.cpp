/*
 * Builds the modal About box: a group box with the product title and the author's e-mail as link
 * labels, the author's name, and an OK button that accepts the dialog. Clicking the e-mail asks
 * the UrlOpener to open a mailto: address. Clicking the title opens the product's home page as
 * returned by siteAddress, or an empty string when it returns none. The fixed size constraint
 * keeps the box at its contents' size, and showEvent keeps the box within the screen.
 */
#include "AboutDlg.h"

#include "common/Product.h"
#include "common/SiteAddress.h"
#include "platform/LinkLabel.h"
#include "platform/StringConversion.h"
#include "platform/UrlOpener.h"
#include "platform/WindowPlacement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vistrel {

namespace {

// Gives a LinkLabel the look of a web link: underlined and drawn in pure blue through the
// WindowText palette role. The object name lets the label be found by name.
LinkLabel* linkLabel(const char* name, const QString& caption, QWidget* parent)
{
    auto* label = new LinkLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    return label;
}

} // namespace

AboutDlg::AboutDlg(UrlOpener* urlOpener, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_urlOpener(urlOpener)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About Vistrel"));
    setModal(true);

    auto* Frame1 = new QGroupBox(QStringLiteral("About"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    m_lblProduct = linkLabel("lblProduct", fromStd(product::kTitle), Frame1);
    QFont big = m_lblProduct->font();
    // The title is 1.6 times the default size, so a 9 point font becomes 14.4 points, and bold.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_lblProduct->setFont(big);
    m_lblEMail = linkLabel("lblEMail", fromStd(product::kAuthorEmail), Frame1);
    auto* grid = new QGridLayout(Frame1);
    grid->addWidget(m_lblProduct, 0, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("E-Mail :"), Frame1), 1, 0);
    grid->addWidget(m_lblEMail, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Developed By :"), Frame1), 2, 0);
    auto* lblAuthor = new QLabel(fromStd(product::kAuthorName), Frame1);
    lblAuthor->setObjectName(QStringLiteral("lblAuthor"));
    grid->addWidget(lblAuthor, 2, 1);

    auto* OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // SetFixedSize pins the dialog to its layout's size hint, so the box cannot be resized and
    // only changes size with its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A failure of the mail program or the browser to open is not reported.
    connect(m_lblEMail, &LinkLabel::activated, this, [this] {
        // With no UrlOpener the links do nothing.
        if (m_urlOpener) {
            m_urlOpener->open(QStringLiteral("mailto:") + m_lblEMail->text());
        }
    });
    connect(m_lblProduct, &LinkLabel::activated, this, [this] {
        if (m_urlOpener) {
            m_urlOpener->open(QString::fromStdString(siteAddress(product::kHomePage).value_or(std::string())));
        }
    });
    OKButton->setFocus();
}

void AboutDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed over its owner, the box still lies within the screen's free area.
    keepInScreen(this);
}

} // namespace vistrel
