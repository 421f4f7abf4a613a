#include "PrivateXServer.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace PelkTest {

PrivateXServer::PrivateXServer(QSize screen)
{
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    for (int number = 150; number < 200; ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_display = QStringLiteral(":%1").arg(number);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                       {m_display, QStringLiteral("-screen"), QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        for (int i = 0; i < 200 && !QFileInfo::exists(socket) && m_server.state() == QProcess::Running; ++i)
            m_server.waitForFinished(50);
        if (QFileInfo::exists(socket) && m_server.state() == QProcess::Running)
            return;
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    m_display.clear();
}

PrivateXServer::~PrivateXServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

int PrivateXServer::runClass(const QString &testClass, const QHash<QString, QString> &added, int timeoutMs) const
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    for (auto each = added.begin(); each != added.end(); ++each)
        environment.insert(each.key(), each.value());
    child.setProcessEnvironment(environment);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {QStringLiteral("--class"), testClass});
    if (!child.waitForStarted(10000))
        return -1;
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace PelkTest
