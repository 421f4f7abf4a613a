/*
 * Keeps the list of hosts found in an SSH configuration in step with its files. refresh() runs
 * discoverAll() on the I/O pool and hands the result to setHosts(), which signals only a real
 * change. The watcher calls refresh() when a file changes, and refresh() tells the watcher which
 * files the reading met, so each feeds the other. m_generation ties a finished reading to the call
 * that started it. Opening a host takes a separate path, which asks the client itself about that
 * one alias through private copies.
 */
#include "SSHConfigDiscovery.h"

#include "ConfigFileWatch.h"
#include "ConfigText.h"
#include "SSHAccountCheck.h"
#include "SSHConfigEvaluator.h"
#include "SSHConfigReader.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Platform/Collation.h"
#include "Platform/FileNameCodec.h"
#include "Platform/Logging.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk {

SSHConfigDiscovery::SSHConfigDiscovery(QString configPath, QString sshPath, PreferencesStore *preferences, QObject *parent)
    : QObject(parent), m_configPath(std::move(configPath)), m_sshPath(std::move(sshPath)), m_preferences(preferences)
{
}

SSHConfigDiscovery::~SSHConfigDiscovery() = default;

bool SSHConfigDiscovery::discoverEnabled() const
{
    // m_preferences is a QPointer, so a store that has been destroyed counts like no store:
    // discovery stays on.
    return !m_preferences || m_preferences->discoverSSHHosts();
}

const SSHHost *SSHConfigDiscovery::host(const QString &alias) const
{
    // The pointer returned leads into m_hosts and holds until setHosts() replaces the list; do not
    // keep it across a refresh.
    for (const SSHHost &candidate : m_hosts) {
        if (candidate.alias == alias)
            return &candidate;
    }
    return nullptr;
}

namespace {

QString loginName()
{
    // The entry lies in storage the C library reuses, so the name is copied out at once. A user id
    // without an entry gives a null name.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void sortByAlias(QList<SSHHost> &hosts)
{
    // Stable, so aliases that collate as equal keep the order of the configuration.
    std::stable_sort(hosts.begin(), hosts.end(), [](const SSHHost &a, const SSHHost &b) {
        return Collation::compare(a.alias, b.alias) < 0;
    });
}

bool isKept(const SSHHost &host)
{
    return SSHAccountCheck::acceptableHost(host.hostname) && (!host.user || SSHAccountCheck::acceptableUser(*host.user));
}

// The folder (0700) that holds discovery's private copies for ssh, named after this process so
// that a later start can tell a folder of a killed run; gone when this ends.
class PrivateFolder
{
public:
    PrivateFolder()
    {
        const QString pattern = QDir::tempPath() + QStringLiteral("/pelk-ssh-config-%1-XXXXXX").arg(::getpid());
        // mkdtemp writes the final name over the six X in this buffer, so the path is read back
        // from it. If it fails, m_path stays empty and resolveForOpeningSync() goes on without a
        // copy.
        QByteArray name = FileNameCodec::encode(pattern);
        if (::mkdtemp(name.data()))
            m_path = FileNameCodec::decode(name);
    }
    ~PrivateFolder()
    {
        if (!m_path.isEmpty())
            SSHConfigDiscovery::removePrivateFolder(m_path);
    }
    // Two owners of one folder would let the first to end delete it under the other.
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

void SSHConfigDiscovery::removePrivateFolder(const QString &path)
{
    const QByteArray folder = FileNameCodec::encode(path);
    // lstat looks at the link itself, so a link standing in the folder's place fails the directory
    // test and what it points to is left alone.
    struct stat info{};
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return;
    // Only the copies this discovery writes: files directly inside, never through a link.
    const QFileInfoList found = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Failures are passed over: rmdir takes an empty folder only, so a subfolder or a file that
    // would not go keeps the folder.
    for (const QFileInfo &entry : found)
        ::unlink(FileNameCodec::encode(entry.absoluteFilePath()).constData());
    ::rmdir(folder.constData());
}

int SSHConfigDiscovery::removeLeftCopies(const QString &folder)
{
    // This version's folders carry the id of the process that made them; earlier versions
    // left a lone file.
    static const QRegularExpression ours(QStringLiteral("\\Apelk-ssh-config-(?:(\\d+)-)?[A-Za-z0-9]{6}\\z"));
    // A lone file carries no process id to test, so its age decides: one written 30 seconds ago
    // stays.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("pelk-ssh-config-*")},
                                                           QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : found) {
        // "pelk-ssh-config-4711-Ab3dE9" captures 4711, "pelk-ssh-config-Ab3dE9" captures nothing;
        // that capture tells the folders from the lone files below.
        const QRegularExpressionMatch match = ours.match(entry.fileName());
        struct stat info{};
        const QByteArray path = FileNameCodec::encode(entry.absoluteFilePath());
        if (!match.hasMatch() || ::lstat(path.constData(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        if (S_ISDIR(info.st_mode) && match.hasCaptured(1)) {
            // Signal 0 delivers nothing and just tests for the process. EPERM also means that it
            // exists, so ESRCH alone counts as gone; an id since taken by another process keeps
            // the folder.
            const pid_t owner = pid_t(match.captured(1).toLongLong());
            // A folder of a process still running is in use (ours too: another discovery).
            if (::kill(owner, 0) == 0 || errno != ESRCH)
                continue;
            removePrivateFolder(entry.absoluteFilePath());
            ++removed;
        } else if (S_ISREG(info.st_mode) && !match.hasCaptured(1)
                   && QDateTime::fromSecsSinceEpoch(info.st_mtime, Qt::UTC) <= before) {
            if (::unlink(path.constData()) == 0)
                ++removed;
        }
    }
    if (removed > 0)
        qCInfo(lcRemotes) << "Removed" << removed << "copies of the SSH configuration left in" << folder;
    return removed;
}

SSHConfigDiscovery::Found SSHConfigDiscovery::discoverAll(const QString &configPath, const QString &sshPath)
{
    // Discoveries may start on several pool threads; call_once lets one sweep and holds the others
    // until it is done.
    static std::once_flag swept;
    std::call_once(swept, [] { removeLeftCopies(QDir::tempPath()); });
    Found found;
    const SSHConfigReader::Lines config = SSHConfigReader::readConfig(configPath);
    // Filled in before the early return below, so a configuration that is empty or does not exist
    // yet can still be watched.
    found.watched = {QStringList{QFileInfo(configPath).absoluteFilePath()} + config.met, config.includePatterns};
    if (!config.tooLarge.isEmpty())
        found.problem = ConfigText::tooLargeSentence(config.tooLarge.constFirst(), QStringLiteral("hosts"));
    const QStringList aliases = SSHConfigReader::hostAliases(config.lines);
    if (aliases.isEmpty())
        return found;
    QList<SSHHost> resolved;
    if (!QFileInfo(sshPath).isExecutable()) {
        // Without the client, the small parser of our own.
        resolved.reserve(aliases.size());
        for (const QString &alias : aliases)
            resolved.append(SSHConfigReader::resolveFromLines(alias, config.lines));
    } else {
        // As the client's dump would give it, without a process per alias.
        const SSHConfigEvaluator evaluator(config, loginName());
        // The threads share one evaluator without a lock because resolve() is const and keeps its
        // working state local. The call blocks until the last alias is done, so the reference
        // stays valid, and the results keep the order of the aliases.
        resolved = QtConcurrent::blockingMapped<QList<SSHHost>>(
            aliases, [&evaluator](const QString &alias) { return evaluator.resolve(alias); });
    }
    for (SSHHost &host : resolved) {
        if (isKept(host))
            found.hosts.append(std::move(host));
    }
    sortByAlias(found.hosts);
    return found;
}

SSHHost SSHConfigDiscovery::resolveForOpeningSync(const SSHHost &host, const QString &configPath, const QString &sshPath)
{
    if (!host.lookupOnOpen)
        return host;
    // ssh reads the configuration as discovery has it, in copies of its own (0600, in a folder
    // of its own, 0700), gone when the dump is done.
    const SSHConfigReader::Lines config = SSHConfigReader::readConfig(configPath);
    // Must outlive the dump: its destructor deletes the copies when this function returns, on
    // whichever path.
    const PrivateFolder folder;
    const QString copy = folder.path().isEmpty() ? QString() : SSHConfigReader::writeInertCopies(config, folder.path());
    const std::optional<SSHHost> asked = SSHConfigReader::resolveViaSSHCLI(host.alias, sshPath, copy);
    // The client's answer may carry another name than discovery saw, so it passes the same account
    // check again; a refused one leaves the host as it was.
    if (!asked || !isKept(*asked))
        return host;
    return *asked;
}

QCoro::Task<SSHHost> SSHConfigDiscovery::resolveForOpening(SSHHost host, QString configPath, QString sshPath)
{
    if (!host.lookupOnOpen)
        co_return host;
    // The parameters are taken by value and copied into the task, so nothing refers to the
    // caller's strings while the coroutine is suspended.
    QFuture<SSHHost> asking = WorkPool::run(WorkPool::io(), [host, configPath, sshPath] {
        return resolveForOpeningSync(host, configPath, sshPath);
    });
    const SSHHost resolved = co_await WorkPool::joining(asking);
    co_return resolved;
}

QCoro::Task<> SSHConfigDiscovery::refresh()
{
    QPointer<SSHConfigDiscovery> self(this);
    // Raised before the switch is read, so turning discovery off also outdates a reading still
    // under way. If readings 1 and 2 overlap, 1 finds the counter at 2 and drops its result.
    const quint64 generation = ++m_generation;
    if (!discoverEnabled()) {
        setHosts({});
        co_return;
    }
    // The task gets copies of the paths and not the object, which may be destroyed while the files
    // are read.
    QFuture<Found> reading = WorkPool::run(WorkPool::io(), [configPath = m_configPath, sshPath = m_sshPath] {
        return discoverAll(configPath, sshPath);
    });
    Found found = co_await WorkPool::joining(reading);
    if (!self || generation != m_generation)
        co_return;
    // Kept even without a watcher, since startWatching() begins from this list.
    m_watched = std::move(found.watched);
    // Files that came into the configuration were not watched while they were read: once
    // they are, they are read again.
    const bool moved = m_watch && m_watch->setFiles(m_watched);
    setHosts(std::move(found.hosts), std::move(found.problem));
    // The new task is not awaited; it starts at once and runs on its own. The repetition ends when
    // setFiles() returns false.
    if (moved)
        refresh();
}

void SSHConfigDiscovery::setHosts(QList<SSHHost> hosts, std::optional<QString> problem)
{
    // A file saved without effect on the hosts ends here, so listeners are not made to rebuild.
    if (hosts == m_hosts && problem == m_lastError)
        return;
    m_hosts = std::move(hosts);
    m_lastError = std::move(problem);
    Q_EMIT hostsChanged();
}

void SSHConfigDiscovery::startWatching()
{
    // Comes before the check of the switch, so a call with discovery off ends a watch that was
    // running.
    stopWatching();
    if (!discoverEnabled())
        return;
    // Before the first refresh there is no list yet; the main file is watched alone until
    // refresh() passes on the rest.
    ConfigFileWatch::Files files = m_watched;
    if (files.paths.isEmpty())
        files.paths.append(QFileInfo(m_configPath).absoluteFilePath());
    m_watch = std::make_unique<ConfigFileWatch>(std::move(files), this, [this] { refresh(); });
}

void SSHConfigDiscovery::stopWatching()
{
    m_watch.reset();
}

bool SSHConfigDiscovery::isWatching() const
{
    return m_watch && m_watch->isRunning();
}

} // namespace Pelk
