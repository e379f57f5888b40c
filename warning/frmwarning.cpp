#include "frmwarning.h"

#include "WarningLauncher.h"

#include "platform/WindowAccessible.h"
#include "platform/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace vistrel {

frmwarning::frmwarning(WarningPlan plan, WarningLauncher& launcher, QWidget* parent)
    : QWidget(parent), m_plan(std::move(plan)), m_launcher(launcher)
{
    setObjectName(QStringLiteral("frmwarning"));
    setWindowTitle(QStringLiteral("Warning..."));
    announceAsWindow(this);
    m_Label1 = new QLabel(this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    // The disclaimer keeps its CR LF line ends; a label breaks lines at the line feeds alone.
    m_Label1->setText(QString::fromLatin1(kDisclaimerText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_Label1->setTextFormat(Qt::PlainText);
    m_Label1->setAlignment(Qt::AlignCenter);
    m_Label1->setWordWrap(true);
    QPalette palette = m_Label1->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    m_Label1->setPalette(palette);

    // An empty label over the whole client area, so that a click anywhere closes the window.
    m_Label2 = new QLabel(this);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    m_Label2->setAutoFillBackground(false);
    m_Label2->raise();

    m_Label1->installEventFilter(this);
    m_Label2->installEventFilter(this);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(kDisclaimerMilliseconds);
    m_Timer1->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the disclaimer stays its full eight seconds.
    m_Timer1->setTimerType(Qt::PreciseTimer);
    connect(m_Timer1, &QTimer::timeout, this, &QWidget::close);
    if (m_plan.closesByItself) {
        m_Timer1->start();
    }
    fitToText();
    fitIntoScreen(this);
    followTextSize(this, [this] {
        fitToText();
        keepInScreen(this);
    });
}

void frmwarning::fitToText()
{
    // The window and its text grow with the user's text, as far as the screen's free area allows.
    const double scale = fittingScale(QSize(440, 200), 0, userTextScale());
    setFixedSize(QSize(440, 200) * scale);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    font.setPointSizeF(12 * scale);
    m_Label1->setFont(font);
}

void frmwarning::closeEvent(QCloseEvent* event)
{
    m_Timer1->stop();
    if (!m_finished) {
        m_finished = true;
        m_launcher.finish(m_plan);
    }
    event->accept();
}

void frmwarning::keyPressEvent(QKeyEvent* event)
{
    // Keys that produce a character close the window, and so do Enter and Esc; a modifier or an
    // arrow key on its own does not.
    const int key = event->key();
    if (!event->text().isEmpty() || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmwarning::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void frmwarning::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Label1->setGeometry(rect().adjusted(12, 12, -12, -12));
    m_Label2->setGeometry(rect());
}

bool frmwarning::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_Label1 || watched == m_Label2) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vistrel
