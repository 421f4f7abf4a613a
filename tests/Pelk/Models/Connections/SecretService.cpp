#include "SecretService.h"

#include "SpawnedProcess.h"
#include "TempTree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

namespace PelkTest {

namespace {

struct Running
{
    std::unique_ptr<QTemporaryDir> folder; // in the run's home, removed with it
    // Never destroyed: the bus must outlive every client in this process. Both end with the
    // process (their parent-death signal, a SIGTERM, so that the bus removes its socket), and
    // the keyring ends with the bus too.
    SpawnedProcess *bus = nullptr;
    SpawnedProcess *keyring = nullptr;
    QString address;
    QString failure;
};

Running &running()
{
    static Running state;
    return state;
}

bool startBus(Running &state)
{
    state.bus = new SpawnedProcess;
    SpawnedProcess::Options options;
    options.parentDeathSignal = SIGTERM;
    options.errors = SpawnedProcess::Stream::null;
    if (!state.bus->start(QStringLiteral("/usr/bin/dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                           QStringLiteral("--print-address=1")},
                          options)) {
        state.failure = QStringLiteral("dbus-daemon did not start (scripts/packages/test/smb-webdav.txt: dbus)");
        return false;
    }
    state.address = QString::fromUtf8(state.bus->readLine(10000)).trimmed();
    if (state.address.isEmpty()) {
        state.failure = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    return true;
}

bool startKeyring(Running &state)
{
    const QString data = state.folder->path() + QStringLiteral("/data");
    const QString runtime = state.folder->path() + QStringLiteral("/run");
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    state.keyring = new SpawnedProcess;
    SpawnedProcess::Options options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.remove(QStringLiteral("DISPLAY"));
    options.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    options.environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    options.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    options.input = SpawnedProcess::Stream::pipe;
    options.inputData = "test-keyring-pw";
    options.output = SpawnedProcess::Stream::null;
    options.errors = SpawnedProcess::Stream::null;
    options.parentDeathSignal = SIGTERM;
    // Unlocks (making it on first use) the login keyring with the password on standard input.
    // In the foreground it stays this process's child, so nothing of it is left to run on by
    // itself (a daemon that forks off is nobody's child once its starter returns).
    if (!state.keyring->start(QStringLiteral("/usr/bin/gnome-keyring-daemon"),
                              {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
                              options)) {
        state.failure = QStringLiteral("gnome-keyring-daemon is not installed (scripts/packages/test/connections.txt)");
        return false;
    }
    // The daemon claims its name once it runs, and the login collection appears after the
    // name. Nothing here may start the service by activation:
    // the bus would start a second daemon without the login keyring, and every store then
    // fails with "Object does not exist at path …/collection/login".
    QDBusConnection bus = QDBusConnection::connectToBus(state.address, QStringLiteral("pelk-test-keyring"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && state.keyring->isRunning()) {
        if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                              QStringLiteral("/org/freedesktop/secrets"),
                                                              QStringLiteral("org.freedesktop.Secret.Service"),
                                                              QStringLiteral("ReadAlias"));
            ask << QStringLiteral("default");
            ask.setAutoStartService(false);
            const QDBusReply<QDBusObjectPath> alias = bus.call(ask);
            if (alias.isValid() && alias.value().path() != QLatin1String("/"))
                return true;
        }
        QThread::msleep(50);
    }
    state.failure = QStringLiteral("gnome-keyring-daemon made no login keyring");
    return false;
}

} // namespace

bool SecretService::start(QString *why)
{
    Running &state = running();
    if (!state.address.isEmpty())
        return true;
    if (!state.failure.isEmpty()) {
        *why = state.failure;
        return false;
    }
    state.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pelk-keyring-XXXXXX"));
    // qtkeychain would pick another desktop's wallet by these.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
        qunsetenv(name);
    if (!startBus(state) || (qputenv("DBUS_SESSION_BUS_ADDRESS", state.address.toUtf8()), !startKeyring(state))) {
        state.address.clear();
        *why = state.failure;
        return false;
    }
    return true;
}

int SecretService::itemCount(const QString &service)
{
    QByteArray output;
    if (runTool(QStringLiteral("/usr/bin/secret-tool"),
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), service}, &output)
        != 0)
        return 0;
    return int(output.count("attribute.server = "));
}

bool SecretService::lockDefaultCollection()
{
    return runTool(QStringLiteral("/usr/bin/dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
                    QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                    QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")})
        == 0;
}

} // namespace PelkTest
