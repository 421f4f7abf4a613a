/*
 * Runs a private dbus-daemon, puts an application shell on it and calls that shell through
 * external command-line clients. startBus() comes first and fills in the address that the clients
 * and the named Qt connection depend on; openShell() and closeShell() can then alternate on the
 * same bus until stopBus(). Both client paths build an argument list, pass through client() for
 * the environment and time limit, and end in a Reply.
 */
#include "ScriptingBusFixture.h"

#include "Models/AppState/AppState.h"
#include "Platform/BlockingWait.h"
#include "Platform/ScriptingBus.h"
#include "Views/MainWindow.h"
#include "Views/Shell/ApplicationShell.h"

#include "../ModelTestSupport.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>

namespace PelkTest {

namespace {

// Qt keeps connections by name, so startBus(), connection() and stopBus() must use this same one
// to reach the same connection.
const QString connectionName = QStringLiteral("pelk-scripting-test");

// The session bus's own rules, and every user let in.
QByteArray configuration(const QString &socket)
{
    // The socket lives in Linux's abstract namespace: its name looks like a path but no socket
    // file is created. Taking the name from the temporary folder keeps parallel runs apart.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:abstract="
        + socket.toUtf8()
        + "</listen>\n"
          "  <auth>EXTERNAL</auth>\n"
          "  <policy context=\"default\">\n"
          "    <allow user=\"*\"/>\n"
          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          "    <allow eavesdrop=\"true\"/>\n"
          "    <allow own=\"*\"/>\n"
          "  </policy>\n"
          "</busconfig>\n";
}

// A text as gdbus reads a string argument.
QString variantText(const QString &text)
{
    QString quoted = text;
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash added
    // for a quote would be doubled too and the quote would end the string early. For example, a'b
    // becomes 'a\'b'.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

ScriptingBusFixture::ScriptingBusFixture() = default;

ScriptingBusFixture::~ScriptingBusFixture()
{
    // The shell goes before the bus, because it was given the connection that stopBus() closes.
    closeShell();
    stopBus();
}

QString ScriptingBusFixture::startBus()
{
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(m_dir.path() + QStringLiteral("/bus"))) < 0)
        return QStringLiteral("cannot write the bus configuration");
    file.close();
    SpawnedProcess::Options options;
    options.errors = SpawnedProcess::Stream::pipe;
    options.parentDeathSignal = SIGTERM; // the bus never outlives its test
    if (!m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                         QStringLiteral("--print-address=1")},
                        options))
        return QStringLiteral("dbus-daemon is not installed");
    // With --print-address=1 the daemon writes its address to standard output, so this line also
    // tells that it is listening. The wait is at most 30 seconds; an empty result is reported with
    // the daemon's error output.
    m_address = QString::fromUtf8(m_daemon.readLine(30000)).trimmed();
    if (m_address.isEmpty())
        return QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(m_daemon.errors());
    if (!QDBusConnection::connectToBus(m_address, connectionName).isConnected())
        return QStringLiteral("cannot connect to the private bus");
    return {};
}

void ScriptingBusFixture::stopBus()
{
    // The address doubles as the "running" mark: it is cleared below, so the destructor's call
    // after an explicit stopBus() does nothing.
    if (m_address.isEmpty())
        return;
    QDBusConnection::disconnectFromBus(connectionName);
    m_daemon.terminate();
    m_daemon.waitForExit(10000);
    m_address.clear();
}

bool ScriptingBusFixture::openShell()
{
    resetStandardDefaults();
    m_shell = std::make_unique<Pelk::ApplicationShell>();
    // A quit that goes through this hook does nothing, so it cannot end the test process.
    m_shell->setQuitFunction([] {});
    // The connection is handed over before the first window opens; the export is then waited for
    // below.
    m_shell->scripting()->setConnection(connection());
    m_shell->openMainWindow();
    // A window activated late moves the focus, and with it the active pane, under a test that
    // has set a selection already: every test starts once the window is active.
    if (!m_shell->mostRecentWindow() || !QTest::qWaitForWindowActive(m_shell->mostRecentWindow()))
        return false;
    if (!QTest::qWaitFor([this] { return m_shell->scripting()->isExported(); }))
        return false;
    // This asks the bus itself whether the name has an owner, rather than relying on the shell's
    // own state. A failed query converts to false.
    return connection().interface()->isServiceRegistered(Pelk::ScriptingBus::serviceName());
}

void ScriptingBusFixture::closeShell()
{
    m_shell.reset();
}

Pelk::AppState *ScriptingBusFixture::app() const
{
    // Valid only between a successful openShell() and closeShell(); there is no null check for a
    // missing shell.
    return m_shell->appState();
}

QDBusConnection ScriptingBusFixture::connection() const
{
    return QDBusConnection(connectionName);
}

Pelk::ProcessRequest ScriptingBusFixture::client(const QString &program, const QStringList &arguments) const
{
    Pelk::ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    // This variable is what sends busctl --user and gdbus --session to the private bus instead of
    // the desktop's.
    request.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // Kept longer than the 100 seconds busctl is given, so that busctl times out first and reports
    // the error in its own words.
    request.timeoutMs = 120000;
    return request;
}

QFuture<Pelk::ProcessResult> ScriptingBusFixture::busctlLater(const QString &interface, const QString &method,
                                                              const QString &signature, const QStringList &arguments) const
{
    QStringList argv{QStringLiteral("--user"), QStringLiteral("--json=short"), QStringLiteral("--timeout=100"),
                     QStringLiteral("--"), QStringLiteral("call"), Pelk::ScriptingBus::serviceName(), Pelk::ScriptingBus::objectPath(),
                     interface, method};
    // busctl wants the signature first and then one word per value, such as "ss" followed by two
    // strings. With an empty signature the arguments are left out as well.
    if (!signature.isEmpty())
        argv << signature << arguments;
    return Pelk::ProcessRunner::run(client(QStringLiteral("/usr/bin/busctl"), argv));
}

ScriptingBusFixture::Reply ScriptingBusFixture::busctl(const QString &interface, const QString &method,
                                                       const QString &signature, const QStringList &arguments) const
{
    return decode(Pelk::blockingWait(busctlLater(interface, method, signature, arguments)));
}

ScriptingBusFixture::Reply ScriptingBusFixture::decode(const Pelk::ProcessResult &result)
{
    Reply reply;
    reply.ok = result.succeeded();
    reply.error = result.errorText().trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(result.standardOutput);
    // busctl wraps the reply values in "data", so a single true gives [true]. Output that is not
    // such JSON falls through to an empty array, which looks like a reply without values; ok tells
    // the two apart.
    reply.values = document.object().value(QStringLiteral("data")).toArray();
    return reply;
}

ScriptingBusFixture::Reply ScriptingBusFixture::gdbus(const QString &interface, const QString &method,
                                                      const QStringList &arguments, bool asNobody) const
{
    QStringList argv{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                     Pelk::ScriptingBus::serviceName(), QStringLiteral("--object-path"), Pelk::ScriptingBus::objectPath(),
                     QStringLiteral("--method"), interface + QLatin1Char('.') + method};
    for (const QString &argument : arguments)
        argv << variantText(argument);
    QString program = QStringLiteral("/usr/bin/gdbus");
    if (asNobody) {
        // setpriv changes user and then runs what follows its "--", so the gdbus path has to
        // become the first word of the wrapped command. Changing to another user id this way needs
        // root.
        argv.prepend(program);
        argv = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                           QStringLiteral("--")} + argv;
        program = QStringLiteral("/usr/bin/setpriv");
    }
    const Pelk::ProcessResult result = Pelk::blockingWait(Pelk::ProcessRunner::run(client(program, argv)));
    Reply reply;
    reply.ok = result.succeeded();
    reply.error = result.errorText().trimmed();
    // gdbus prints GVariant text rather than JSON, so the reply goes into text and values stays
    // empty.
    reply.text = result.outputText().trimmed();
    return reply;
}

} // namespace PelkTest
