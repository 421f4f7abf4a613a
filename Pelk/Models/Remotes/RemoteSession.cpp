#include "RemoteSession.h"

#include <mutex>

#include "Models/Connections/ConnectionStore.h"

#include "Platform/JsonFile.h"
#include "Platform/KeychainStore.h"
#include "Platform/Logging.h"
#include "Platform/PelkError.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"
#include "Remotes/SFTP/SFTPFilesystemDriver.h"

#include <QCryptographicHash>
#include <QHash>
#include <QPointer>

#include <vector>

#include <mutex>

namespace Pelk {

namespace {

// A driver that only ever answers with one failure: what the tab of a session without a
// driver shows.
class UnavailableDriver : public FilesystemDriver
{
public:
    explicit UnavailableDriver(QString message) : m_message(std::move(message)) {}
    DriverCapabilities capabilities(const QUrl &) const override { return {}; }
    ListingStream list(const QUrl &, const ListingOptions &) override
    {
        auto [stream, writer] = ListingStream::create();
        writer.yield(ListingEvent::failure(std::make_exception_ptr(PelkError(m_message))));
        writer.finish();
        return std::move(stream);
    }

private:
    QString m_message;
};

// The driver of a tab whose connection is still being made: its listings wait (the list shows
// them loading) until fail() gives the sentence they end with, and later ones fail with it at
// once. Those still waiting when the driver goes (its tab took the real session) just end.
class OpeningDriver : public FilesystemDriver
{
public:
    ~OpeningDriver() override
    {
        for (ListingStream::Writer &writer : m_waiting)
            writer.finish();
    }

    DriverCapabilities capabilities(const QUrl &) const override { return {}; }
    ListingStream list(const QUrl &, const ListingOptions &) override
    {
        auto [stream, writer] = ListingStream::create();
        std::erase_if(m_waiting, [](const ListingStream::Writer &waiting) { return waiting.isCancelled(); });
        if (m_message) {
            writer.yield(ListingEvent::failure(std::make_exception_ptr(PelkError(*m_message))));
            writer.finish();
        } else {
            m_waiting.push_back(std::move(writer));
        }
        return std::move(stream);
    }

    void fail(const QString &message)
    {
        m_message = message;
        for (ListingStream::Writer &writer : m_waiting) {
            writer.yield(ListingEvent::failure(std::make_exception_ptr(PelkError(message))));
            writer.finish();
        }
        m_waiting.clear();
    }

private:
    std::optional<QString> m_message;
    std::vector<ListingStream::Writer> m_waiting;
};

QCoro::Task<> disconnectDriver(std::shared_ptr<FilesystemDriver> driver)
{
    QCoro::Task<> ending = driver->disconnect();
    co_await std::move(ending);
}

// The kinds whose driver takes the connection's secret.
bool usesSecret(ConnectionKind kind)
{
    return kind == ConnectionKind::sftp || kind == ConnectionKind::ftp || kind == ConnectionKind::s3
        || kind == ConnectionKind::webdav || kind == ConnectionKind::smb;
}

// The sessions that make() gave, by connection, while they live (main thread only).
QHash<QUuid, std::weak_ptr<RemoteSession>> &liveSessions()
{
    static QHash<QUuid, std::weak_ptr<RemoteSession>> sessions;
    return sessions;
}

// Every session while it lives, by its URLs' scheme and host, for the names of their roots.
struct SessionName
{
    const RemoteSession *session = nullptr;
    QString name;
    QString startPath; // where its tabs open, once known ("/" until then)
};

struct SessionNames
{
    std::mutex mutex;
    QHash<std::pair<QString, QUuid>, SessionName> byLocation;
};

SessionNames &sessionNames()
{
    static SessionNames names;
    return names;
}

// A digest of what a session was made from beyond its connection: its secret and its tools.
QByteArray reuseKey(const QString &secret, const RemoteDrivers::Tools &tools)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {secret, tools.sftp, tools.ssh, tools.curl, tools.gio}) {
        const QByteArray bytes = part.toUtf8();
        hash.addData(QByteArray(QByteArray::number(bytes.size()) + ':'));
        hash.addData(bytes);
    }
    return hash.result();
}

} // namespace

QString RemoteSession::notAvailableMessage()
{
    return QStringLiteral("This connection can’t be opened here.");
}

QCoro::Task<std::shared_ptr<RemoteSession>> RemoteSession::make(Connection connection, ConnectionStore *store,
                                                               RemoteDrivers::Tools tools)
{
    if (!store)
        throw CancelledError(); // the application's stores ended
    // What the connection lacks is said before the keyring is asked for anything.
    RemoteDrivers::requireUsable(connection);
    // The store (and with it the application's services) may end while the keyring answers:
    // after a wait only copies are read, and an ended store ends the making.
    const QPointer<ConnectionStore> storeAlive(store);
    const QString keyringService = store->keychain().service();
    const RemoteAccess access = store->access();
    QString secret;
    if (usesSecret(connection.kind)) {
        // A secret that cannot be read (a locked keyring, no keyring at all) stops here with
        // the keyring's sentence: logging in with an empty password instead would only be
        // refused, and blamed on the user and password. No item at all is no password.
        // SFTP is the exception unless the keyring is locked: ssh signs in with the agent and the
        // keys first, so a session whose keyring cannot be reached still opens where no password
        // is needed (a discovered SSH host, a key-only connection); the reason goes to the log.
        const QString account = JsonFile::uuidText(connection.id);
        std::optional<QString> stored;
        bool noKeyring = false;
        try {
            QCoro::Task<std::optional<QString>> reading = store->keychain().get(account);
            stored = co_await std::move(reading);
        } catch (const KeychainError &error) {
            if (connection.kind != ConnectionKind::sftp || error.kind() == KeychainError::Kind::locked)
                throw;
            qCInfo(lcRemotes) << "No stored password for this SFTP session:" << error.message();
            noKeyring = true;
        }
        if (!stored && !noKeyring && access.lockedItemExists) {
            // qtkeychain reads a locked item as none: the Secret Service tells them apart.
            QCoro::Task<bool> looking = access.lockedItemExists(keyringService, account);
            if (co_await std::move(looking))
                throw KeychainError::locked();
        }
        secret = stored.value_or(QString());
        if (!storeAlive)
            throw CancelledError();
    }
    const QByteArray key = reuseKey(secret, tools);
    QHash<QUuid, std::weak_ptr<RemoteSession>> &live = liveSessions();
    if (const std::shared_ptr<RemoteSession> running = live.value(connection.id).lock()) {
        if (running->m_connection == connection && running->m_reuseKey == key)
            co_return running;
    }
    std::shared_ptr<FilesystemDriver> driver =
        RemoteDrivers::forConnection(connection, secret, tools, access.http);
    const QUuid id = connection.id;
    auto session = std::make_shared<RemoteSession>(std::move(connection), std::move(driver));
    session->m_reuseKey = key;
    live.removeIf([](const auto &entry) { return entry.value().expired(); });
    live.insert(id, session);
    co_return session;
}

std::shared_ptr<RemoteSession> RemoteSession::opening(Connection connection)
{
    return std::shared_ptr<RemoteSession>(
        new RemoteSession(std::move(connection), errorScheme(), std::make_shared<OpeningDriver>(), nullptr));
}

void RemoteSession::fail(const QString &message)
{
    if (const auto opening = std::dynamic_pointer_cast<OpeningDriver>(m_driver))
        opening->fail(message);
}

std::shared_ptr<RemoteSession> RemoteSession::failed(Connection connection, QString message)
{
    return std::shared_ptr<RemoteSession>(new RemoteSession(std::move(connection), errorScheme(),
                                                            std::make_shared<UnavailableDriver>(std::move(message)), nullptr));
}

RemoteSession::RemoteSession(Connection connection, QString message, QObject *parent)
    : RemoteSession(connection, scheme(connection.kind), std::make_shared<UnavailableDriver>(std::move(message)), parent)
{
}

RemoteSession::RemoteSession(Connection connection, std::shared_ptr<FilesystemDriver> driver, QObject *parent)
    : RemoteSession(connection, scheme(connection.kind), std::move(driver), parent)
{
}

RemoteSession::RemoteSession(Connection connection, QString scheme, std::shared_ptr<FilesystemDriver> driver,
                             QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_scheme(std::move(scheme))
    , m_driver(std::move(driver))
    , m_registration(FilesystemDrivers::shared().registerConnection(m_scheme, m_connection.id, m_driver))
{
    SessionNames &names = sessionNames();
    std::lock_guard lock(names.mutex);
    names.byLocation.insert({m_scheme.toLower(), m_connection.id}, {this, m_connection.name, QStringLiteral("/")});
}

RemoteSession::~RemoteSession()
{
    {
        SessionNames &names = sessionNames();
        std::lock_guard lock(names.mutex);
        const auto it = names.byLocation.constFind({m_scheme.toLower(), m_connection.id});
        if (it != names.byLocation.constEnd() && it->session == this)
            names.byLocation.erase(it);
    }
    // A later session of the same connection may have taken the place already; the
    // registration then leaves it alone.
    m_registration.reset();
    if (m_driver)
        disconnectDriver(m_driver);
}

QString RemoteSession::rootName(const QUrl &url)
{
    if (url.isLocalFile())
        return {};
    const QUuid id(url.host());
    if (id.isNull())
        return {};
    QString path = RemoteAdapterDriver::remotePath(url.scheme(), id, url).value_or(QString());
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    SessionNames &names = sessionNames();
    std::lock_guard lock(names.mutex);
    const SessionName found = names.byLocation.value({url.scheme().toLower(), id});
    // The root, and where the session's tabs open (SFTP's login folder), are the connection.
    return path == QLatin1String("/") || path == found.startPath ? found.name : QString();
}

QString RemoteSession::scheme(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::sftp:
        return QStringLiteral("pelk-sftp");
    case ConnectionKind::ftp:
        return QStringLiteral("pelk-ftp");
    case ConnectionKind::s3:
        return QStringLiteral("pelk-s3");
    case ConnectionKind::webdav:
        return QStringLiteral("pelk-webdav");
    case ConnectionKind::smb:
        return QStringLiteral("pelk-smb");
    case ConnectionKind::googleDrive:
        return QStringLiteral("pelk-gdrive");
    case ConnectionKind::dropbox:
        return QStringLiteral("pelk-dropbox");
    case ConnectionKind::oneDrive:
        return QStringLiteral("pelk-onedrive");
    }
    return {};
}

QCoro::Task<QString> RemoteSession::startPath(CancellationToken token)
{
    if (m_startPath)
        co_return QString(*m_startPath);
    const auto sftp = std::dynamic_pointer_cast<SFTPFilesystemDriver>(m_driver);
    if (!sftp)
        co_return QStringLiteral("/");
    QPointer<RemoteSession> self(this);
    QString start = QStringLiteral("/");
    try {
        QCoro::Task<QString> asking = sftp->driver()->workingFolder(std::move(token));
        start = co_await std::move(asking);
    } catch (const SFTPError &error) {
        // A server that refused, never answered or refused the login is the answer: listing
        // the root would only meet it again, as long again.
        if (error.isTheServers())
            throw;
    } catch (const CancelledError &) {
        throw;
    } catch (const PelkError &) {
        // The login folder could not be told: the root's listing will show what there is.
    }
    if (self) {
        m_startPath = start;
        SessionNames &names = sessionNames();
        std::lock_guard lock(names.mutex);
        const auto it = names.byLocation.find({m_scheme.toLower(), m_connection.id});
        if (it != names.byLocation.end() && it->session == this)
            it->startPath = start;
    }
    co_return start;
}

std::optional<QString> RemoteSession::path(const QUrl &url) const
{
    return RemoteAdapterDriver::remotePath(m_scheme, m_connection.id, url);
}

QUrl RemoteSession::url(const QString &forPath) const
{
    return RemoteAdapterDriver::locationURL(m_scheme, m_connection.id, forPath);
}

} // namespace Pelk
