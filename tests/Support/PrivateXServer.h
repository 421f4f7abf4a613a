#pragma once

#include "SpawnedProcess.h"

#include <QHash>
#include <QSize>
#include <QString>

namespace PelkTest {

// A private X server (Xvfb) for one run, on a free display number Xvfb picks, ended with the
// object. Tests that need X11 (key grabs, real key presses) run themselves again in it.
class PrivateXServer
{
public:
    explicit PrivateXServer(QSize screen = QSize(1024, 768));
    ~PrivateXServer();

    bool isRunning() const { return !m_display.isEmpty() && m_server.isRunning(); }
    const QString &display() const { return m_display; }

    // Runs this test executable again with only the named class, on this server with the xcb
    // platform, with the given variables added to its environment; gives its exit code, or -1
    // when it did not start or end in time.
    int runClass(const QString &testClass, const QHash<QString, QString> &environment = {}, int timeoutMs = 180000) const;

private:
    SpawnedProcess m_server;
    QString m_display;
};

} // namespace PelkTest
