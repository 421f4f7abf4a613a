#include "PrivateXServer.h"

#include <QFileInfo>
#include <QProcessEnvironment>

#include <csignal>

namespace PelkTest {

PrivateXServer::PrivateXServer(QSize screen)
{
    const QString geometry = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    // Xvfb picks the display itself and names it once it listens: a number chosen here from the
    // lock files could be taken by a server another test starts at the same moment, and that
    // server's socket would then pass for ours.
    SpawnedProcess::Options options;
    options.output = SpawnedProcess::Stream::pipe; // the display number, and nothing after it
    // A test that crashes still ends it with a signal it removes its lock and socket for.
    options.parentDeathSignal = SIGTERM;
    if (!m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), geometry,
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                        options))
        return;
    bool isNumber = false;
    const int number = m_server.readLine(60000).toInt(&isNumber);
    if (isNumber && m_server.isRunning()) {
        m_display = QStringLiteral(":%1").arg(number);
        return;
    }
    m_server.kill();
    m_server.waitForExit(5000);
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
