#include "frmHlp.h"

#include "common/Product.h"
#include "common/SiteAddress.h"
#include "platform/StringConversion.h"
#include "platform/UrlOpener.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vistrel {

frmHlp::frmHlp(const QString& readmeText, UrlOpener& urlOpener, QWidget* parent)
    : QWidget(parent), urlOpener_(urlOpener)
{
    setObjectName(QStringLiteral("frmHlp"));
    setWindowTitle(fromStd(product::kTitle) + QStringLiteral(" ReadMe"));

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setAccessibleName(QStringLiteral("ReadMe"));
    // Read-only, yet with a caret, so the text can be read line by line from the keyboard.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    Text1->setFont(fixed);
    Text1->setPlainText(readmeText);

    lblEmail =
        makeLink(QStringLiteral("lblEmail"), QString::fromUtf8(product::kAuthorEmail), QStringLiteral("Email Author"));
    lblSite =
        makeLink(QStringLiteral("lblSite"), QString::fromUtf8(product::kOnlineHelpPage), QStringLiteral("Online Help"));

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window as its Close button does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    auto* links = new QVBoxLayout;
    links->addWidget(lblEmail);
    links->addWidget(lblSite);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(links);
    bottom->addStretch();
    bottom->addWidget(cmdClose, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text1, 1);
    layout->addLayout(bottom);

    resize(620, 480);
    cmdClose->setFocus();
}

QLabel* frmHlp::makeLink(const QString& objectName, const QString& caption, const QString& toolTip)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(objectName);
    label->setToolTip(toolTip);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    label->installEventFilter(this);
    return label;
}

void frmHlp::openSite()
{
    // The caption is written without a scheme, as people type addresses; opened as it stands it
    // would be taken for a file name, so the scheme is put before it.
    if (const auto address = siteAddress(lblSite->text().toStdString()))
        urlOpener_.open(QString::fromStdString(*address));
}

bool frmHlp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The results of both requests are ignored: a link that cannot be opened reports nothing.
        if (watched == lblEmail)
            urlOpener_.open(QStringLiteral("mailto:") + lblEmail->text());
        else if (watched == lblSite)
            openSite();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vistrel
