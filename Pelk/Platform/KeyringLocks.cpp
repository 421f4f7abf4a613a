/*
 * Asks the Secret Service over the session bus for items matching an account and service, and
 * reports whether its locked list has entries; the wait suspends the coroutine instead of blocking
 * the thread.
 */
#include "KeyringLocks.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QMap>

namespace Pelk::KeyringLocks {

QCoro::Task<bool> lockedItemExists(QString service, QString account)
{
    // QtDBus can marshal the string map only once its type is registered; the static does that on
    // the first call.
    static const int registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return 0;
    }();
    Q_UNUSED(registered);
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes qtkeychain gives its items: its key as "user", its service as "server".
    const QMap<QString, QString> attributes{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}};
    search << QVariant::fromValue(attributes);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(search, 10000);
    co_await call;
    const QDBusMessage reply = call.reply();
    // SearchItems answers two lists, unlocked then locked; an error or a 10-second timeout counts
    // as no locked item.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        co_return false;
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return !locked.isEmpty();
}

} // namespace Pelk::KeyringLocks
