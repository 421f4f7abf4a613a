#include "PrivateXServer.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>

namespace PelkTest {

PrivateXServer::PrivateXServer(QSize screen)
{
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    for (int number = 150; number < 200; ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_display = QStringLiteral(":%1").arg(number);
        SpawnedProcess::Options options;
        options.output = SpawnedProcess::Stream::null; // not read
        // A test that crashes still ends it with a signal it removes its lock and socket for.
        options.parentDeathSignal = SIGTERM;
        if (!m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                            {m_display, QStringLiteral("-screen"), QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                            options))
            return;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        for (int i = 0; i < 200 && !QFileInfo::exists(socket) && m_server.isRunning(); ++i)
            m_server.waitForExit(50);
        if (QFileInfo::exists(socket) && m_server.isRunning())
            return;
        m_server.kill();
        m_server.waitForExit(5000);
    }
    m_display.clear();
}

PrivateXServer::~PrivateXServer()
{
    if (!m_server.isRunning())
        return;
    m_server.terminate();
    if (!m_server.waitForExit(5000)) {
        m_server.kill();
        m_server.waitForExit(5000);
    }
}

int PrivateXServer::runClass(const QString &testClass, const QHash<QString, QString> &added, int timeoutMs) const
{
    SpawnedProcess child;
    SpawnedProcess::Options options;
    options.output = SpawnedProcess::Stream::inherit;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("DISPLAY"), m_display);
    options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    options.environment.remove(QStringLiteral("XAUTHORITY"));
    for (auto each = added.begin(); each != added.end(); ++each)
        options.environment.insert(each.key(), each.value());
    if (!child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), {QStringLiteral("--class"), testClass}, options))
        return -1;
    if (!child.waitForExit(timeoutMs)) {
        child.kill();
        child.waitForExit(5000);
        return -1;
    }
    return child.exitCode();
}

} // namespace PelkTest
