/*
 * Connects the two D-Bus interfaces to ScriptingSuite. Each slot only names an answer function and
 * returns a placeholder; ScriptingBus runs that function once the caller has passed its check. The
 * answer functions read their arguments from the call message by position, act through the suite
 * and build the reply. Those written for Scripting reply with the suite's result, while those
 * written for Shortcuts turn a refusal into a D-Bus error.
 */
#include "ScriptingBusAdaptors.h"

#include "ScriptingBus.h"

#include "Models/Scripting/ScriptingSuite.h"

#include <QDBusError>

namespace Pelk {

namespace {

using Suite = QPointer<ScriptingSuite>;

QString argument(const QDBusMessage &call, int index)
{
    // An index past the last argument gives an empty string instead of failing.
    return call.arguments().value(index).toString();
}

QDBusMessage replyWith(const QDBusMessage &call, const QVariant &value)
{
    return call.createReply(value);
}

QDBusMessage invalidPath(const QDBusMessage &call)
{
    return call.createErrorReply(ScriptingBus::invalidPathError(), QStringLiteral("Invalid path."));
}

// --- dev.pelk.Scripting ---------------------------------------------------------------------

QCoro::Task<QDBusMessage> open(Suite suite, QDBusMessage call)
{
    // There is no co_await before this, so the suite that respond() has just checked is still
    // there.
    co_return replyWith(call, suite->open(argument(call, 0)));
}

QCoro::Task<QDBusMessage> listSelection(Suite suite, QDBusMessage call)
{
    co_return replyWith(call, suite->selection());
}

QCoro::Task<QDBusMessage> newTab(Suite suite, QDBusMessage call)
{
    co_return replyWith(call, suite->newTab(argument(call, 0)));
}

QCoro::Task<QDBusMessage> setMode(Suite suite, QDBusMessage call)
{
    co_return replyWith(call, suite->setMode(argument(call, 0)));
}

QCoro::Task<QDBusMessage> stage(Suite suite, QDBusMessage call)
{
    // What is needed from the suite is taken before the co_await: it may be destroyed while git
    // runs, so nothing after that point may use the pointer.
    GitService git = suite->gitService();
    const QString path = argument(call, 0);
    const bool staged = co_await ScriptingSuite::stage(git, path);
    co_return replyWith(call, staged);
}

QCoro::Task<QDBusMessage> commit(Suite suite, QDBusMessage call)
{
    GitService git = suite->gitService();
    const QString path = argument(call, 0);
    const QString message = argument(call, 1);
    // Static like stage() and given locals, so it too can finish without the suite.
    const bool committed = co_await ScriptingSuite::commit(git, path, message);
    co_return replyWith(call, committed);
}

QCoro::Task<QDBusMessage> search(Suite suite, QDBusMessage call)
{
    co_return replyWith(call, suite->search(argument(call, 0), argument(call, 1)));
}

// --- dev.pelk.Shortcuts ---------------------------------------------------------------------

QCoro::Task<QDBusMessage> openPath(Suite suite, QDBusMessage call)
{
    const QString path = argument(call, 0);
    if (!suite->openPath(path))
        co_return invalidPath(call);
    co_return replyWith(call, path); // as entered, the tilde kept
}

QCoro::Task<QDBusMessage> navigateActivePane(Suite suite, QDBusMessage call)
{
    // The D-Bus method has no result value: success is an empty reply, and failure shows only as
    // an error.
    if (!suite->navigateActivePane(argument(call, 0)))
        co_return invalidPath(call);
    co_return call.createReply();
}

QCoro::Task<QDBusMessage> switchMode(Suite suite, QDBusMessage call)
{
    // Where setMode() passes the suite's result on, a refused mode has to become an error here for
    // the caller to notice it.
    if (!suite->switchMode(argument(call, 0)))
        co_return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("The mode is one of “simple”, “dual” and “pro”."));
    co_return call.createReply();
}

QCoro::Task<QDBusMessage> searchIn(Suite suite, QDBusMessage call)
{
    if (!suite->searchIn(argument(call, 0), argument(call, 1)))
        co_return invalidPath(call);
    co_return call.createReply();
}

} // namespace

// Having the bus object as parent is what makes QtDBus export the adaptor with it.
ScriptingAdaptor::ScriptingAdaptor(ScriptingBus *bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

// The parameter only fixes the D-Bus signature; the answer reads the path from the message.
bool ScriptingAdaptor::Open(const QString &)
{
    m_bus->answerLater(&open);
    return false;
}

bool ScriptingAdaptor::Navigate(const QString &)
{
    // The same answer as Open, so the two verbs behave alike.
    m_bus->answerLater(&open);
    return false;
}

QStringList ScriptingAdaptor::ListSelection()
{
    m_bus->answerLater(&listSelection);
    return {};
}

bool ScriptingAdaptor::NewTab(const QString &)
{
    m_bus->answerLater(&newTab);
    return false;
}

bool ScriptingAdaptor::SetMode(const QString &)
{
    m_bus->answerLater(&setMode);
    return false;
}

bool ScriptingAdaptor::Stage(const QString &)
{
    m_bus->answerLater(&stage);
    return false;
}

bool ScriptingAdaptor::Commit(const QString &, const QString &)
{
    m_bus->answerLater(&commit);
    return false;
}

bool ScriptingAdaptor::Search(const QString &, const QString &)
{
    m_bus->answerLater(&search);
    return false;
}

ShortcutsAdaptor::ShortcutsAdaptor(ScriptingBus *bus) : QDBusAbstractAdaptor(bus), m_bus(bus) {}

QString ShortcutsAdaptor::OpenPath(const QString &)
{
    m_bus->answerLater(&openPath);
    return {};
}

QStringList ShortcutsAdaptor::GetSelection()
{
    // Both interfaces declare a string list here, so they can share one answer.
    m_bus->answerLater(&listSelection);
    return {};
}

void ShortcutsAdaptor::NavigateActivePane(const QString &)
{
    m_bus->answerLater(&navigateActivePane);
}

void ShortcutsAdaptor::SwitchMode(const QString &)
{
    m_bus->answerLater(&switchMode);
}

void ShortcutsAdaptor::Search(const QString &, const QString &)
{
    // Uses searchIn(), not search(): this method returns nothing, so a refusal has to come back as
    // the invalid-path error.
    m_bus->answerLater(&searchIn);
}

} // namespace Pelk
