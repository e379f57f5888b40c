#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

// A private X server for one test: Xvfb picks a free display itself (-displayfd) and keeps its
// state when the last client leaves (-noreset), so a wallpaper set by a closed connection stays.
class XvfbServer
{
public:
    explicit XvfbServer(const QString& screen = QStringLiteral("320x240x24"))
    {
        // Nobody reads the server's complaints; a full pipe would stall the display.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), screen, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (!m_process.waitForStarted(5000)) {
            return;
        }
        QByteArray number;
        while (!number.contains('\n') && m_process.waitForReadyRead(10000)) {
            number += m_process.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty()) {
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XvfbServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
        }
        m_process.waitForFinished();
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not come up.
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// Points Qt's X11 platform at `server`, for the application made next; false, said on standard
// error, when the server did not start.
inline bool useForQt(const XvfbServer& server)
{
    if (server.display().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
