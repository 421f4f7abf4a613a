/*
 * Offers the scripting suite on D-Bus and answers its calls asynchronously. install() points the
 * suite at an app and its sheets, exports the object once and then asks for the bus name. A call
 * arrives at an adaptor, which passes an answer function to answerLater(); respond() then checks
 * the caller's uid with the bus, runs the function and sends its reply. The coroutines are static
 * and take their arguments by value, so they do not depend on this object staying alive.
 */
#include "ScriptingBus.h"

#include "ScriptingBusAdaptors.h"

#include "Models/Scripting/ScriptingSuite.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(pelkScriptingBus, "pelk.scripting.bus")

namespace Pelk {

namespace {

QDBusMessage busDaemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

QString ScriptingBus::serviceName()
{
    return QStringLiteral("dev.pelk.Pelk");
}

QString ScriptingBus::objectPath()
{
    return QStringLiteral("/dev/pelk/Pelk");
}

QString ScriptingBus::invalidPathError()
{
    return QStringLiteral("dev.pelk.Error.InvalidPath");
}

ScriptingBus::ScriptingBus(SheetState &processSheets, QObject *parent)
    : QObject(parent), m_suite(new ScriptingSuite(processSheets, this))
{
    // Children of this object, which is how ExportAdaptors finds them; they have to exist before
    // registerObject() runs.
    new ScriptingAdaptor(this);
    new ShortcutsAdaptor(this);
}

ScriptingBus::~ScriptingBus()
{
    if (!m_exported)
        return;
    m_bus->unregisterObject(objectPath());
    // Not waited for: the bus drops the name with the connection anyway.
    QDBusMessage release = busDaemonCall(QStringLiteral("ReleaseName"));
    release << serviceName();
    m_bus->send(release);
}

void ScriptingBus::setConnection(const QDBusConnection &bus)
{
    // Ignored once exported: the destructor must release the object and the name on the connection
    // they were registered on.
    if (!m_exported)
        m_bus = bus;
}

bool ScriptingBus::install(AppState *app, SheetState *sheets)
{
    // Runs on each call, so an install after the export only switches the suite to another app and
    // sheets.
    m_suite->install(app, sheets);
    if (m_exported)
        return true;
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        qCInfo(pelkScriptingBus, "no session bus: scripting is not offered (%s)", qPrintable(m_bus->lastError().message()));
        return false;
    }
    if (!m_bus->registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(pelkScriptingBus, "cannot export %s on the session bus", qPrintable(objectPath()));
        return false;
    }
    // Set without waiting for the name: the object stays exported even when another owner keeps
    // it.
    m_exported = true;
    claimName(*m_bus);
    return true;
}

QCoro::Task<> ScriptingBus::claimName(QDBusConnection bus)
{
    // Asked without waiting on the main thread; another owner keeps the name (no queueing).
    constexpr uint doNotQueue = 4;
    QDBusMessage request = busDaemonCall(QStringLiteral("RequestName"));
    request << serviceName() << doNotQueue;
    QDBusPendingCall pending = bus.asyncCall(request);
    const QDBusMessage answer = co_await pending;
    constexpr uint primaryOwner = 1;
    constexpr uint alreadyOwner = 4;
    // A reply without arguments gives 0, which is neither of the accepted codes.
    const uint result = answer.arguments().value(0).toUInt();
    if (answer.type() != QDBusMessage::ReplyMessage || (result != primaryOwner && result != alreadyOwner))
        qCWarning(pelkScriptingBus, "the name %s is not ours: scripts reach another owner", qPrintable(serviceName()));
}

void ScriptingBus::answerLater(Answer answer)
{
    // Has to happen before the slot returns, or QtDBus would send the slot's own return value.
    // connection() and message() are valid only during the call, so they are copied into the
    // coroutine here.
    setDelayedReply(true);
    respond(connection(), message(), m_suite, answer);
}

QCoro::Task<bool> ScriptingBus::isFromOwner(QDBusConnection bus, QDBusMessage call)
{
    if (call.service().isEmpty())
        co_return false;
    QDBusMessage ask = busDaemonCall(QStringLiteral("GetConnectionUnixUser"));
    ask << call.service();
    QDBusPendingCall pending = bus.asyncCall(ask);
    const QDBusMessage answer = co_await pending;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        co_return false;
    bool ok = false;
    // A failed conversion also gives 0, which is root's uid, so ok is needed to tell the two
    // apart.
    const uint uid = answer.arguments().constFirst().toUInt(&ok);
    co_return ok && uid == ::geteuid();
}

QCoro::Task<> ScriptingBus::respond(QDBusConnection bus, QDBusMessage call, QPointer<ScriptingSuite> suite, Answer answer)
{
    const bool allowed = co_await isFromOwner(bus, call);
    if (!allowed) {
        qCWarning(pelkScriptingBus, "refused %s from %s: another user", qPrintable(call.member()), qPrintable(call.service()));
        bus.send(call.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user who runs Pelk may script it.")));
        co_return;
    }
    // The suite may have been destroyed while the uid was being asked for; the QPointer is then
    // null.
    if (!suite) {
        bus.send(call.createErrorReply(QDBusError::Failed, QStringLiteral("Pelk is quitting.")));
        co_return;
    }
    const QDBusMessage reply = co_await answer(suite, call);
    bus.send(reply);
}

} // namespace Pelk
