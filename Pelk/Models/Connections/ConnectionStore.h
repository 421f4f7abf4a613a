#pragma once

#include "Connection.h"
#include "Discovery/AWSProfileDiscovery.h"
#include "Discovery/SSHConfigDiscovery.h"

#include "Models/Remotes/RemoteAccess.h"

#include "Platform/JsonStoreWriter.h"
#include "Platform/KeychainStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

namespace Pelk {

// The one store of saved connections (connections.json in the application's data folder,
// secrets in the keychain under each connection's id) and the place where the discovered AWS
// profiles and SSH hosts are published for the views. Saved connections are only ever added;
// nothing here changes or removes one, nor removes a keychain item. Main thread.
//
// connections.json: a pretty-printed JSON array of connections (Connection::toJson), keys
// sorted; a file that cannot be read or decoded (one bad record is enough) leaves the list
// empty and is kept aside as connections.json.bad before the first write over it.
class ConnectionStore : public QObject
{
    Q_OBJECT
public:
    // The application's (data folder, keychain "dev.pelk.connections"), for views and the
    // shell; defined with the application's services.
    static ConnectionStore &shared();
    static QString keychainServiceName() { return QStringLiteral("dev.pelk.connections"); }

    // directory: where connections.json lives (empty: the application's data folder); aws and
    // ssh (never null): the discoveries it mirrors; access: what its connections' sessions
    // reach. Reads the file, then refreshes both discoveries once and watches their files,
    // mirroring their lists from then on.
    ConnectionStore(QString directory, QString keychainService, AWSProfileDiscovery *aws, SSHConfigDiscovery *ssh,
                    RemoteAccess access = {}, QObject *parent = nullptr);
    ~ConnectionStore() override;

    const QList<Connection> &connections() const { return m_connections; }
    const QList<AWSProfile> &discoveredAWSProfiles() const { return m_awsProfiles; }
    const QList<SSHHost> &discoveredSSHHosts() const { return m_sshHosts; }
    // Why a discovery lists less than the files hold (a file too large to read), announced
    // with the list's change signal.
    const std::optional<QString> &awsDiscoveryProblem() const { return m_awsProblem; }
    const std::optional<QString> &sshDiscoveryProblem() const { return m_sshProblem; }
    const KeychainStore &keychain() const { return m_keychain; }
    const QString &filePath() const { return m_file.path(); }
    SSHConfigDiscovery &sshDiscovery() const { return *m_ssh; }
    const RemoteAccess &access() const { return m_access; }

    // Stores a non-empty secret in the keychain under the connection's id, and only then
    // appends the connection and writes the file. A keychain failure (KeychainError) saves
    // nothing; a write failure (FileSystemError) leaves the connection and its secret, and
    // the next successful write takes it to the file.
    QCoro::Task<> add(Connection connection, std::optional<QString> secret);
    // Reads both discoveries' files again (they do not stop or start watching).
    void refreshDiscovery();

    // An unsaved S3 connection for a profile with static keys, its secret key stored in the
    // keychain. Its id is the same for every call on one profile (of one file), so the profile
    // has one keychain item, overwritten by each call. Throws RemoteSessionError for a profile
    // without static keys (nothing is written), KeychainError.
    QCoro::Task<Connection> makeConnection(AWSProfile profile);
    // An unsaved SFTP connection for a host: "SSH: " and the alias, its host name and port, its
    // user or this process's login name, its identity file, and the alias, by which ssh reaches
    // it (Connection::sftpHostAlias). Nothing goes to the keychain.
    static Connection makeConnection(const SSHHost &host);

    // The id of a profile's connection: a name-based UUID of its file and name.
    static QUuid profileConnectionID(const AWSProfile &profile);
    // AWS S3's regional endpoint, "https://s3.<region>.amazonaws.com".
    static QString regionalS3Endpoint(const QString &region);

Q_SIGNALS:
    void connectionsChanged();
    void discoveredAWSProfilesChanged();
    void discoveredSSHHostsChanged();

private:
    void load();
    void copyAWSProfiles();
    void copySSHHosts();
    static QCoro::Task<> startAWS(QPointer<ConnectionStore> store);
    static QCoro::Task<> startSSH(QPointer<ConnectionStore> store);
    static QCoro::Task<> refreshBoth(QPointer<ConnectionStore> store);

    JsonStoreWriter m_file;
    KeychainStore m_keychain;
    RemoteAccess m_access;
    QPointer<AWSProfileDiscovery> m_aws;
    QPointer<SSHConfigDiscovery> m_ssh;
    QList<Connection> m_connections;
    QList<AWSProfile> m_awsProfiles;
    QList<SSHHost> m_sshHosts;
    std::optional<QString> m_awsProblem;
    std::optional<QString> m_sshProblem;
};

} // namespace Pelk
