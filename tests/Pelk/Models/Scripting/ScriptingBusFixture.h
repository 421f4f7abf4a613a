#pragma once

#include "Platform/ProcessRunner.h"
#include "SpawnedProcess.h"

#include <QDBusConnection>
#include <QFuture>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace Pelk {
class AppState;
class ApplicationShell;
} // namespace Pelk

namespace PelkTest {

// A private session bus for one test class (dbus-daemon with a test configuration that admits
// every user, so that a call made as nobody reaches Pelk and only Pelk's own check can refuse
// it), and Pelk's shell on it, offscreen, exported by its "automation" start-up step. Calls go
// through the real command-line clients, busctl and gdbus, run off the main thread so that
// Pelk keeps answering while a test waits for them.
class ScriptingBusFixture
{
public:
    ScriptingBusFixture();
    ~ScriptingBusFixture();

    // Starts the bus; the reason when it cannot.
    QString startBus();
    void stopBus();
    // A fresh shell with one main window on the bus, its suite exported and its name owned.
    bool openShell();
    void closeShell();

    Pelk::ApplicationShell *shell() const { return m_shell.get(); }
    Pelk::AppState *app() const;
    QDBusConnection connection() const;
    // The private bus's address, for a client connection of a test's own.
    QString address() const { return m_address; }

    struct Reply
    {
        bool ok = false;      // the call was answered without an error
        QJsonArray values;    // busctl's decoded reply values
        QString error;        // the error text (gdbus: with the error's name)
        QString text;         // gdbus: the reply as it prints it
    };
    // busctl --user --json=short call: strings go through as they are.
    QFuture<Pelk::ProcessResult> busctlLater(const QString &interface, const QString &method,
                                             const QString &signature = {}, const QStringList &arguments = {}) const;
    Reply busctl(const QString &interface, const QString &method, const QString &signature = {},
                 const QStringList &arguments = {}) const;
    static Reply decode(const Pelk::ProcessResult &result);
    // gdbus call (errors name themselves here), as nobody when asked.
    Reply gdbus(const QString &interface, const QString &method, const QStringList &arguments = {},
                bool asNobody = false) const;

private:
    Pelk::ProcessRequest client(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_dir;
    SpawnedProcess m_daemon;
    QString m_address;
    std::unique_ptr<Pelk::ApplicationShell> m_shell;
};

} // namespace PelkTest
