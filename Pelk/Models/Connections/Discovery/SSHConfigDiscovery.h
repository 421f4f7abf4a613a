#pragma once

#include "SSHHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Pelk {

class ConfigFileWatch;

// The host aliases of the user's SSH configuration (~/.ssh/config and what it includes), each
// resolved as the OpenSSH client would (its configuration dump, else a small parser of our
// own), sorted by alias, read again when the main file changes. Only reads. Main thread; the
// files are read and the dumps run (one after another, each within its time limit) on the
// I/O pool.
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
    static Found discoverAll(const QString &configPath, const QString &sshPath);
    static QList<SSHHost> discover(const QString &configPath, const QString &sshPath);

Q_SIGNALS:
    void hostsChanged();

private:
    void setHosts(QList<SSHHost> hosts, std::optional<QString> problem = std::nullopt);

    QString m_configPath;
    QString m_sshPath;
    QList<SSHHost> m_hosts;
    std::optional<QString> m_lastError;
    quint64 m_generation = 0;
    std::unique_ptr<ConfigFileWatch> m_watch;
};

} // namespace Pelk
