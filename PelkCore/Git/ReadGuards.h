#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>

namespace Pelk {

// The settings that keep a repository's filter drivers from running during a read, kept per
// folder while the configuration they were found in stays as it was. The programs a fetch
// would start (a remote's upload-pack, the ssh command) are set back to git's own too: a read
// is already kept from reaching any remote, and these keep it so should that ever fail.
//
// A filter is named by `filter.<driver>.*` entries, which may come from any configuration file
// git reads (system, user, the repository's own, and what they include); the attribute that
// selects it may come from the work tree, `info/attributes` or the user's attributes file, so
// no setting of fixed name turns every filter off. Finding the drivers takes a git run
// (`git config --list --show-origin`), which would double every status poll: the answer is kept
// and found again only when one of the files it came from, or one git would read for the
// folder (the repository's config, config.worktree and HEAD, for `includeIf "onbranch:"`, the
// user's and the system's), is made, removed or changed. Reads of one folder that start
// together (every list of a repository at start-up, discovery beside them) wait for one probe.
class ReadGuards
{
public:
    // What the configuration of a folder says, as `git config -z --show-origin --name-only
    // --list` prints it.
    struct Found
    {
        QStringList drivers;     // every filter driver named, once each
        QStringList uploadPacks; // every remote that names its own upload-pack program, once each
        QStringList originFiles; // the files the entries came from, as git printed them
        bool namesExcludesFile = false; // core.excludesFile is set somewhere
        bool namesDefaultDiffDriver = false; // some diff.default.* is set: headings may follow another rule
        // The drivers named with a clean or process command: git runs them when it reads a
        // file of the work tree (a diff or `git add`), so a read that empties them compares
        // other bytes than git's own.
        QStringList readingDrivers;
    };
    static Found parse(const QByteArray &listing);

    // The guard for the folder: kept, or made from what `probe` prints (it may throw). The
    // entries go to the child's environment as GIT_CONFIG_KEY_n/VALUE_n, numbered from
    // `firstIndex` (past entries the environment already holds).
    QMap<QString, QString> guardFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe);

    // What the same answer says of the configuration itself: the files git reads for the
    // folder (those its entries came from, and those it would read had they been made), and
    // whether any names core.excludesFile or a diff.default setting, and the filter drivers
    // git runs when it reads a file of the work tree.
    struct Sources
    {
        QList<QByteArray> files;
        bool namesExcludesFile = false;
        bool namesDefaultDiffDriver = false;
        QStringList readingDrivers;
    };
    Sources sourcesFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe);

    // How many times a probe ran: tests and the benchmark count git runs.
    int probes() const;

private:
    struct Stamp
    {
        QByteArray path;
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };
    struct Entry
    {
        QMap<QString, QString> guard;
        QList<Stamp> stamps;
        int firstIndex = 0;
        bool namesExcludesFile = false;
        bool namesDefaultDiffDriver = false;
        QStringList readingDrivers;
    };

    struct Probing
    {
        int firstIndex = 0;
        quint64 ticket = 0;
        std::shared_future<Entry> answer;
    };

    Entry entryFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe);
    // Runs the probe and makes the folder's entry from its answer (no lock held).
    static Entry probed(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe);

    static Stamp stampOf(const QByteArray &path);
    static QList<QByteArray> filesToWatch(const QString &folder, const QStringList &originFiles);
    static bool stillHolds(const Entry &entry);

    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_entries;
    // The probes under way, by folder: a second asker waits for the first one's answer.
    std::map<QString, Probing> m_probing;
    quint64 m_probeTickets = 0;
    int m_probes = 0;
};

} // namespace Pelk
