#pragma once

#include "ConfigFileWatch.h"
#include "SSHConfigReader.h"
#include "SSHHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

class PreferencesStore;

// The host aliases of the user's SSH configuration (~/.ssh/config and what it includes), each
// resolved as the OpenSSH client would, sorted by alias, read again when the main file or a
// file it includes changes (or is made, also in a folder made later). Only reads. Main thread; the files are read and resolved on the I/O pool.
//
// An alias is resolved as the client's configuration dump (`ssh -G`) would resolve it, by
// SSHConfigEvaluator, without a process and without a name lookup: 5,000 aliases take a
// moment, host name canonicalisation included. A host whose name ssh would look up when it
// connects (a CanonicalDomains domain, a CNAME rule) is listed with the name before that
// lookup, and resolveForOpening() asks ssh itself for that one host when it is opened. Without
// the client, a small parser of our own resolves them.
//
// A host whose alias, host name or user the account check refuses is left out: it never
// becomes a connection.
class SSHConfigDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::SSHHost> hosts READ hosts NOTIFY hostsChanged)
public:
    // Over ~/.ssh/config, for views and the shell; defined with the application's services.
    static SSHConfigDiscovery &shared();

    // sshPath: the OpenSSH client whose configuration dump resolves the aliases; preferences:
    // whose switch turns discovery off (none: it stays on).
    explicit SSHConfigDiscovery(QString configPath, QString sshPath = QStringLiteral("/usr/bin/ssh"),
                                PreferencesStore *preferences = nullptr, QObject *parent = nullptr);
    ~SSHConfigDiscovery() override;

    const QString &configPath() const { return m_configPath; }
    const QString &sshPath() const { return m_sshPath; }
    const QList<SSHHost> &hosts() const { return m_hosts; }
    // The first host whose alias is exactly alias (case-sensitive).
    const SSHHost *host(const QString &alias) const;
    // Why hosts are missing: a configuration file too large to read. Set or cleared by every
    // refresh that runs with discovery on (announced with hostsChanged).
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The user's switch ("discoverSSHHosts"), read afresh by every refresh and startWatching().
    bool discoverEnabled() const;

    // Reads the configuration again and replaces `hosts`; with discovery off, empties them.
    // When refreshes overlap, the one started last decides.
    QCoro::Task<> refresh();
    // Watches the configuration (with discovery on): the main file, every file the last
    // refresh read and every Include's path or pattern; each change starts a refresh.
    void startWatching();
    void stopWatching();
    bool isWatching() const;

    // The hosts of a configuration, sorted by alias, and why some could not be read (see
    // lastError); blocking. Each file is read once.
    struct Found
    {
        QList<SSHHost> hosts;
        std::optional<QString> problem;
        ConfigFileWatch::Files watched; // what the configuration's files are
    };
    static Found discoverAll(const QString &configPath, const QString &sshPath);

    // The host as ssh resolves it when it connects. A host whose name rests on a lookup
    // (lookupOnOpen) is asked of ssh: the dump of discovery's copy of the configuration, so
    // that nothing of it runs (on the I/O pool, within the dump's limit); any other host is
    // returned as it is. A dump that cannot be had (no ssh, a name ssh cannot resolve and may
    // not fall back from) leaves the host as discovered: connecting then fails as ssh does.
    static QCoro::Task<SSHHost> resolveForOpening(SSHHost host, QString configPath, QString sshPath);
    static SSHHost resolveForOpeningSync(const SSHHost &host, const QString &configPath, const QString &sshPath);

    // Removes the private copies of the configuration that discovery left in `folder` when its
    // process was killed: folders ("pelk-ssh-config-<pid>-XXXXXX") of a process that is gone,
    // and the lone copies of earlier versions older than a minute, the user's own only; how
    // many went. The first discovery of a process does it for the temporary folder.
    static int removeLeftCopies(const QString &folder);
    // Removes one such folder: the files directly in it, then the folder.
    static void removePrivateFolder(const QString &path);

Q_SIGNALS:
    void hostsChanged();

private:
    void setHosts(QList<SSHHost> hosts, std::optional<QString> problem = std::nullopt);

    QString m_configPath;
    QString m_sshPath;
    QPointer<PreferencesStore> m_preferences;
    QList<SSHHost> m_hosts;
    std::optional<QString> m_lastError;
    quint64 m_generation = 0;
    ConfigFileWatch::Files m_watched; // as the last refresh read them
    std::unique_ptr<ConfigFileWatch> m_watch;
};

} // namespace Pelk
