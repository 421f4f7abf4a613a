#pragma once

#include "SpawnedProcess.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <csignal>

namespace PelkTest {

// The desktop's file manager on a private session bus: records each ShowItems call.
class RecordingFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> calls;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &)
    {
        calls << uris;
        Q_EMIT called();
    }

Q_SIGNALS:
    void called();
};

// A dbus-daemon of the test's own with a recording file manager on it, and a client
// connection for the code under test. Check started() (false: no dbus-daemon here).
class PrivateFileManagerBus
{
public:
    PrivateFileManagerBus()
    {
        PelkTest::SpawnedProcess::Options options;
        options.errors = PelkTest::SpawnedProcess::Stream::null;
        options.parentDeathSignal = SIGTERM; // the bus never outlives its test, and removes its socket
        if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")},
                            options))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine(10000)).trimmed();
        if (address.isEmpty())
            return;
        QDBusConnection manager = QDBusConnection::connectToBus(address, managerName());
        QDBusConnection client = QDBusConnection::connectToBus(address, clientName());
        m_ok = manager.isConnected() && client.isConnected()
            && manager.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                      QDBusConnection::ExportScriptableSlots)
            && manager.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~PrivateFileManagerBus()
    {
        QDBusConnection::disconnectFromBus(managerName());
        QDBusConnection::disconnectFromBus(clientName());
        if (m_daemon.isRunning()) {
            m_daemon.terminate();
            m_daemon.waitForExit(5000);
        }
    }
    bool started() const { return m_ok; }
    QDBusConnection client() const { return QDBusConnection(clientName()); }
    // The items of the next ShowItems call, waiting for it.
    QStringList nextCall()
    {
        if (fileManager.calls.isEmpty()) {
            QSignalSpy called(&fileManager, &RecordingFileManager::called);
            called.wait(10000);
        }
        return fileManager.calls.isEmpty() ? QStringList() : fileManager.calls.takeFirst();
    }

    RecordingFileManager fileManager;

private:
    static QString managerName() { return QStringLiteral("pelk-settings-file-manager"); }
    static QString clientName() { return QStringLiteral("pelk-settings-client"); }

    PelkTest::SpawnedProcess m_daemon;
    bool m_ok = false;
};

} // namespace PelkTest
