#include "ConnectionStore.h"

#include "ConnectionFormModels.h"

#include "Discovery/AWSProfileDiscovery.h"
#include "Discovery/SSHConfigDiscovery.h"
#include "RemoteSessionError.h"
#include "URLUserInfo.h"

#include "Platform/FileNameCodec.h"
#include "Platform/JsonFile.h"
#include "Platform/Logging.h"
#include "Platform/Paths.h"
#include "Platform/PoolAwaiter.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QJsonArray>

#include <pwd.h>
#include <unistd.h>

namespace Pelk {

namespace {

QString loginName()
{
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString storePath(const QString &directory)
{
    if (directory.isEmpty())
        return Paths::dataFile(QStringLiteral("connections.json"));
    QDir().mkpath(directory); // a failure shows at the first write
    return directory + QStringLiteral("/connections.json");
}

QJsonArray encode(const QList<Connection> &connections)
{
    QJsonArray array;
    for (const Connection &connection : connections)
        array.append(connection.toJson());
    return array;
}

// The file names hosts and users: no one else on the machine reads it.
JsonWriteOptions privately()
{
    JsonWriteOptions options;
    options.ownerOnly = true;
    return options;
}

// Whether the connection was saved by an older version with a user or password in an address,
// which is then taken out: the driver never sent it (the keyring holds the password a session
// uses), and no copy of it stays in the file.
bool forgetsUserInfo(Connection &connection)
{
    bool forgot = false;
    for (std::optional<QString> *address : {&connection.webdavBaseURL, &connection.s3Endpoint}) {
        if (!*address)
            continue;
        const URLUserInfo split = URLUserInfo::of(**address);
        if (split.isEmpty())
            continue;
        *address = split.address;
        forgot = true;
    }
    return forgot;
}

} // namespace

ConnectionStore::ConnectionStore(QString directory, QString keychainService, AWSProfileDiscovery *aws,
                                 SSHConfigDiscovery *ssh, RemoteAccess access, QObject *parent)
    : QObject(parent)
    , m_file(storePath(directory), lcSettings)
    , m_keychain(std::move(keychainService))
    , m_access(std::move(access))
    , m_aws(aws)
    , m_ssh(ssh)
{
    Q_ASSERT(aws && ssh);
    load();
    // The copies run on a later turn of the event loop than the change they follow.
    connect(m_aws, &AWSProfileDiscovery::profilesChanged, this, &ConnectionStore::copyAWSProfiles, Qt::QueuedConnection);
    connect(m_ssh, &SSHConfigDiscovery::hostsChanged, this, &ConnectionStore::copySSHHosts, Qt::QueuedConnection);
    startAWS(this);
    startSSH(this);
}

ConnectionStore::~ConnectionStore() = default;

// All or nothing: one record that cannot be decoded makes the whole file unusable, and it is
// kept aside before the first write.
void ConnectionStore::load()
{
    const std::optional<QJsonDocument> document = m_file.load();
    if (!document)
        return;
    QList<Connection> loaded;
    bool usable = document->isArray();
    for (const QJsonValue &value : document->array()) {
        const std::optional<Connection> connection = value.isObject() ? Connection::fromJson(value.toObject()) : std::nullopt;
        if (!connection) {
            usable = false;
            break;
        }
        loaded.append(*connection);
    }
    if (!usable) {
        m_file.markUnusable();
        return;
    }
    bool forgot = false;
    for (Connection &connection : loaded)
        forgot = forgetsUserInfo(connection) || forgot;
    m_connections = std::move(loaded);
    if (forgot) {
        qCWarning(lcSettings) << "A saved address held a user name or password; connections.json keeps it no longer";
        m_file.saveLater(encode(m_connections), privately());
    }
}

QCoro::Task<> ConnectionStore::add(Connection connection, std::optional<QString> secret)
{
    QPointer<ConnectionStore> self(this);
    // A port that is none is refused before anything is written.
    for (const std::optional<qint64> &port : {connection.sftpPort, connection.ftpPort}) {
        if (port && !ConnectionForms::isPortInRange(*port))
            throw RemoteSessionError::invalidPort(*port);
    }
    // No address is stored with a password in it: it goes to the keyring with the secret.
    URLUserInfo::moveOut(connection, secret);
    if (secret && !secret->isEmpty()) {
        const QString account = JsonFile::uuidText(connection.id);
        QCoro::Task<> storing = m_keychain.set(*secret, account);
        co_await std::move(storing);
        if (!self)
            co_return;
    }
    m_connections.append(connection);
    Q_EMIT connectionsChanged();
    QFuture<void> writing = m_file.save(encode(m_connections), privately());
    co_await WorkPool::joining(writing);
}

void ConnectionStore::copyAWSProfiles()
{
    if (!m_aws || (m_aws->profiles() == m_awsProfiles && m_aws->lastError() == m_awsProblem))
        return;
    m_awsProfiles = m_aws->profiles();
    m_awsProblem = m_aws->lastError();
    Q_EMIT discoveredAWSProfilesChanged();
}

void ConnectionStore::copySSHHosts()
{
    if (!m_ssh || (m_ssh->hosts() == m_sshHosts && m_ssh->lastError() == m_sshProblem))
        return;
    m_sshHosts = m_ssh->hosts();
    m_sshProblem = m_ssh->lastError();
    Q_EMIT discoveredSSHHostsChanged();
}

QCoro::Task<> ConnectionStore::startAWS(QPointer<ConnectionStore> store)
{
    QPointer<AWSProfileDiscovery> discovery = store->m_aws;
    QCoro::Task<> reading = discovery->refresh();
    co_await std::move(reading);
    if (!store || !discovery)
        co_return;
    store->copyAWSProfiles();
    discovery->startWatching();
}

QCoro::Task<> ConnectionStore::startSSH(QPointer<ConnectionStore> store)
{
    QPointer<SSHConfigDiscovery> discovery = store->m_ssh;
    QCoro::Task<> reading = discovery->refresh();
    co_await std::move(reading);
    if (!store || !discovery)
        co_return;
    store->copySSHHosts();
    discovery->startWatching();
}

void ConnectionStore::refreshDiscovery()
{
    refreshBoth(this);
}

QCoro::Task<> ConnectionStore::refreshBoth(QPointer<ConnectionStore> store)
{
    QPointer<AWSProfileDiscovery> aws = store->m_aws;
    QPointer<SSHConfigDiscovery> ssh = store->m_ssh;
    QCoro::Task<> awsReading = aws->refresh();
    co_await std::move(awsReading);
    if (!store || !ssh)
        co_return;
    QCoro::Task<> sshReading = ssh->refresh();
    co_await std::move(sshReading);
    if (!store)
        co_return;
    store->copyAWSProfiles();
    store->copySSHHosts();
}

QUuid ConnectionStore::profileConnectionID(const AWSProfile &profile)
{
    // A fixed namespace of Pelk's own for the connections of AWS profiles.
    static const QUuid profiles = QUuid::fromString(QStringLiteral("7B1C9A52-3E40-4F0B-9D0E-5A2C8E6F1D34"));
    return QUuid::createUuidV5(profiles, FileNameCodec::localPath(profile.sourceFile) + QLatin1Char('\n') + profile.name);
}

QString ConnectionStore::regionalS3Endpoint(const QString &region)
{
    return QStringLiteral("https://s3.") + region + QStringLiteral(".amazonaws.com");
}

QCoro::Task<Connection> ConnectionStore::makeConnection(AWSProfile profile)
{
    if (!profile.isUsable()) {
        throw RemoteSessionError::missingField(QStringLiteral("AWS profile '") + profile.name
                                               + QStringLiteral("' has no static credentials (SSO profile?)"));
    }
    const QString region = profile.region.value_or(QStringLiteral("us-east-1"));
    Connection connection;
    connection.id = profileConnectionID(profile);
    connection.name = QStringLiteral("AWS: ") + profile.name;
    connection.kind = ConnectionKind::s3;
    connection.s3Endpoint = profile.endpoint && !profile.endpoint->isEmpty() ? *profile.endpoint
                                                                             : regionalS3Endpoint(region);
    connection.s3Region = region;
    connection.s3AccessKey = profile.accessKey;
    connection.s3PathStyle = true;
    const QString account = JsonFile::uuidText(connection.id);
    QCoro::Task<> storing = m_keychain.set(profile.secretKey, account);
    co_await std::move(storing);
    co_return connection;
}

Connection ConnectionStore::makeConnection(const SSHHost &host)
{
    Connection connection;
    connection.id = QUuid::createUuid();
    connection.name = QStringLiteral("SSH: ") + host.alias;
    connection.kind = ConnectionKind::sftp;
    connection.sftpHost = host.hostname;
    connection.sftpPort = host.port;
    connection.sftpUser = host.user.value_or(loginName());
    connection.sftpIdentityPath = host.identityFile;
    // ssh is given the alias: the route and every option of the host's blocks are the
    // configuration's, as in a terminal; the values above only describe the host.
    connection.sftpHostAlias = host.alias;
    return connection;
}

} // namespace Pelk
