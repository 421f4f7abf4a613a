#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace Pelk {

class AppState;
class ScriptingSuite;
class SheetState;

// The scripting suite on the session bus: the name "dev.pelk.Pelk" and the object
// "/dev/pelk/Pelk" with the interfaces "dev.pelk.Scripting" and "dev.pelk.Shortcuts"
// (ScriptingBusAdaptors). Only the user who runs Pelk may call: every call first asks the bus
// for the caller's uid, without waiting on the main thread, and another user's call gets
// org.freedesktop.DBus.Error.AccessDenied. Every call is answered later (a delayed reply), so
// staging and committing never hold the window while git runs.
class ScriptingBus : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    // How one method answers a call that passed the caller check (its arguments are in the
    // call, already of the method's types).
    using Answer = QCoro::Task<QDBusMessage> (*)(QPointer<ScriptingSuite> suite, QDBusMessage call);

    static QString serviceName();        // "dev.pelk.Pelk"
    static QString objectPath();         // "/dev/pelk/Pelk"
    static QString invalidPathError();   // "dev.pelk.Error.InvalidPath"

    // processSheets: the process's own sheet state (see ScriptingSuite).
    explicit ScriptingBus(SheetState &processSheets, QObject *parent = nullptr);
    ~ScriptingBus() override;

    ScriptingSuite *suite() const { return m_suite; }
    // The bus to export on; the session bus unless set before the first install.
    void setConnection(const QDBusConnection &bus);

    // The "automation" start-up step: the suite acts on app and its window's sheets from now on;
    // the first time, the object is exported and the name asked for. False when there is no bus
    // to export on.
    bool install(AppState *app, SheetState *sheets);
    bool isExported() const { return m_exported; }

    // For the adaptors, inside a call: answers it later with answer.
    void answerLater(Answer answer);

private:
    static QCoro::Task<> respond(QDBusConnection bus, QDBusMessage call, QPointer<ScriptingSuite> suite, Answer answer);
    static QCoro::Task<bool> isFromOwner(QDBusConnection bus, QDBusMessage call);
    static QCoro::Task<> claimName(QDBusConnection bus);

    ScriptingSuite *m_suite;
    std::optional<QDBusConnection> m_bus;
    bool m_exported = false;
};

} // namespace Pelk
