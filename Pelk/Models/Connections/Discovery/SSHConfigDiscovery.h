#pragma once

#include "SSHConfigReader.h"
#include "SSHHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Pelk {

class ConfigFileWatch;

// The host aliases of the user's SSH configuration (~/.ssh/config and what it includes), each
// resolved as the OpenSSH client would, sorted by alias, read again when the main file
// changes. Only reads. Main thread; the files are read and resolved on the I/O pool.
//
// An alias is resolved as the client's configuration dump (`ssh -G`) would resolve it, by
// SSHConfigEvaluator, without a process: a thousand aliases take a moment. A configuration it
// cannot evaluate the same way (host name canonicalisation) is asked of the client itself, a
// few dumps side by side, each within its time limit, and the hosts found so far are
// published as they come. Without the client, a small parser of our own resolves them.
//
// A host whose alias, host name or user the account check refuses is left out: it never
// becomes a connection.
class SSHConfigDiscovery : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Pelk::SSHHost> hosts READ hosts NOTIFY hostsChanged)
public:
    static SSHConfigDiscovery &shared(); // over ~/.ssh/config

    // sshPath: the OpenSSH client whose configuration dump resolves the aliases.
    explicit SSHConfigDiscovery(QString configPath, QString sshPath = QStringLiteral("/usr/bin/ssh"),
                                QObject *parent = nullptr);
    ~SSHConfigDiscovery() override;

    const QString &configPath() const { return m_configPath; }
    const QList<SSHHost> &hosts() const { return m_hosts; }
    // The first host whose alias is exactly alias (case-sensitive).
    const SSHHost *host(const QString &alias) const;
    // Why hosts are missing: a configuration file too large to read. Set or cleared by every
    // refresh that runs with discovery on (announced with hostsChanged).
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The user's switch ("discoverSSHHosts"), read afresh by every refresh and startWatching().
    static bool discoverEnabled();

    // Reads the configuration again and replaces `hosts`; with discovery off, empties them.
    // When refreshes overlap, the one started last decides.
    QCoro::Task<> refresh();
    // Watches the main configuration file (with discovery on): each change starts a refresh.
    void startWatching();
    void stopWatching();
    bool isWatching() const;

    // The hosts of a configuration, sorted by alias, and why some could not be read (see
    // lastError); blocking (runs the dumps). Each file is read once; the dumps read a copy of
    // it in which no "Match exec" can run.
    struct Found
    {
        QList<SSHHost> hosts;
        std::optional<QString> problem;
    };
    // `progress`: the hosts found so far, sorted, now and then while dumps run (on the thread
    // that runs discoverAll).
    static Found discoverAll(const QString &configPath, const QString &sshPath,
                             const std::function<void(const QList<SSHHost> &)> &progress = {});

    // How many dumps run side by side, and how often the hosts found so far are published.
    static constexpr int parallelDumps = 4;
    static constexpr int progressIntervalMs = 250;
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
    static QList<SSHHost> askClient(const SSHConfigReader::Lines &config, const QStringList &aliases,
                                    const QString &sshPath, const std::function<void(const QList<SSHHost> &)> &progress);
    void setHosts(QList<SSHHost> hosts, std::optional<QString> problem = std::nullopt);

    QString m_configPath;
    QString m_sshPath;
    QList<SSHHost> m_hosts;
    std::optional<QString> m_lastError;
    quint64 m_generation = 0;
    quint64 m_finished = 0; // the refresh whose whole result is published
    std::unique_ptr<ConfigFileWatch> m_watch;
};

} // namespace Pelk
