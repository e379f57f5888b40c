#include "frmHlp.h"

#include "common/Product.h"
#include "common/SiteAddress.h"
#include "platform/LinkLabel.h"
#include "platform/StringConversion.h"
#include "platform/UrlOpener.h"
#include "platform/WindowAccessible.h"
#include "platform/WindowPlacement.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vistrel {

frmHlp::frmHlp(const QString& readmeText, UrlOpener& urlOpener, QWidget* parent)
    : QWidget(parent), m_urlOpener(urlOpener)
{
    setObjectName(QStringLiteral("frmHlp"));
    setWindowTitle(fromStd(product::kTitle) + QStringLiteral(" ReadMe"));
    announceAsWindow(this);

    m_Text1 = new QPlainTextEdit(this);
    m_Text1->setObjectName(QStringLiteral("Text1"));
    m_Text1->setReadOnly(true);
    m_Text1->setAccessibleName(QStringLiteral("ReadMe"));
    // Read-only, yet with a caret, so the text can be read line by line from the keyboard.
    m_Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab leaves the text for the links and the button; it types nothing here.
    m_Text1->setTabChangesFocus(true);
    m_Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_Text1->setFont(fixed);
    m_Text1->setPlainText(readmeText);

    m_lblEmail =
        makeLink(QStringLiteral("lblEmail"), QString::fromUtf8(product::kAuthorEmail), QStringLiteral("Email Author"));
    m_lblSite =
        makeLink(QStringLiteral("lblSite"), QString::fromUtf8(product::kOnlineHelpPage), QStringLiteral("Online Help"));

    // The results of both requests are ignored: a link that cannot be opened reports nothing.
    connect(m_lblEmail, &LinkLabel::activated, this,
            [this] { m_urlOpener.open(QStringLiteral("mailto:") + m_lblEmail->text()); });
    connect(m_lblSite, &LinkLabel::activated, this, &frmHlp::openSite);

    m_cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setDefault(true);
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window as its Close button does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    auto* links = new QVBoxLayout;
    links->addWidget(m_lblEmail);
    links->addWidget(m_lblSite);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(links);
    bottom->addStretch();
    bottom->addWidget(m_cmdClose, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Text1, 1);
    layout->addLayout(bottom);

    // The window grows with the user's text and fits the screen's free area.
    resize(QSize(620, 480) * userTextScale());
    fitIntoScreen(this);
    followTextSize(this, [this] { resizeForText(this, QSize(620, 480) * userTextScale()); });
    m_cmdClose->setFocus();
}

LinkLabel* frmHlp::makeLink(const QString& objectName, const QString& caption, const QString& toolTip)
{
    auto* label = new LinkLabel(caption, this);
    label->setObjectName(objectName);
    label->setToolTip(toolTip);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    return label;
}

void frmHlp::openSite()
{
    // The caption is written without a scheme, as people type addresses; opened as it stands it
    // would be taken for a file name, so the scheme is put before it.
    if (const auto address = siteAddress(m_lblSite->text().toStdString())) {
        m_urlOpener.open(QString::fromStdString(*address));
    }
}

} // namespace vistrel
