#include "ReadGuards.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/PelkError.h"

#include <QDir>

#include <sys/stat.h>

namespace Pelk {

namespace {

// Past this many folders the kept answers are dropped and found again as needed.
constexpr std::size_t maxEntries = 256;

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray fileText(const QByteArray &path)
{
    try {
        return FileOps::readHead(FileNameCodec::decode(path), 4096).trimmed();
    } catch (const PelkError &) {
        return {};
    }
}

bool isDirectory(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

QByteArray environment(const char *name)
{
    return qgetenv(name);
}

} // namespace

ReadGuards::Found ReadGuards::parse(const QByteArray &listing)
{
    Found found;
    const QList<QByteArray> pieces = listing.split('\0');
    // Pairs of origin and name; the listing ends with a NUL, so the last piece is empty.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QByteArray &origin = pieces.at(i);
        const QByteArray &name = pieces.at(i + 1);
        if (origin.startsWith("file:")) {
            const QString file = FileNameCodec::decode(origin.mid(5));
            if (!found.originFiles.contains(file))
                found.originFiles << file;
        }
        // Section and key as git lists them: in lower case.
        if (name == "core.excludesfile")
            found.namesExcludesFile = true;
        // The subsection keeps its case, as `git config --get-regexp '^diff\.default\.'` matches it.
        if (name.startsWith("diff.default."))
            found.namesDefaultDiffDriver = true;
        if (name.startsWith("remote.") && name.endsWith(".uploadpack")) {
            // The remote's name may hold dots too.
            const QString remote = FileNameCodec::decode(name.mid(7, name.size() - 7 - qsizetype(sizeof(".uploadpack") - 1)));
            if (!remote.isEmpty() && !found.uploadPacks.contains(remote))
                found.uploadPacks << remote;
            continue;
        }
        if (!name.startsWith("filter."))
            continue;
        // The driver's name may hold dots; the key after it never does.
        const qsizetype last = name.lastIndexOf('.');
        if (last <= 7)
            continue;
        const QString driver = FileNameCodec::decode(name.mid(7, last - 7));
        if (!found.drivers.contains(driver))
            found.drivers << driver;
        const QByteArray key = name.mid(last + 1);
        if ((key == "clean" || key == "process") && !found.readingDrivers.contains(driver))
            found.readingDrivers << driver;
    }
    return found;
}

ReadGuards::Stamp ReadGuards::stampOf(const QByteArray &path)
{
    Stamp stamp;
    stamp.path = path;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = info.st_ino;
    // A folder (the repository's ".git") is watched for being replaced, not for what happens
    // inside it: every index write makes and renames a lock file there, and its own files that
    // matter are watched one by one.
    if (S_ISDIR(info.st_mode))
        return stamp;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

QList<QByteArray> ReadGuards::filesToWatch(const QString &folder, const QStringList &originFiles)
{
    QList<QByteArray> files;
    // The work tree's top: the nearest folder upwards that holds ".git". Git reports the
    // repository's own files relative to it.
    QByteArray top;
    for (QByteArray at = FileNameCodec::encode(QDir::cleanPath(folder));; at = parentOf(at)) {
        if (exists(joined(at, ".git"))) {
            top = at;
            break;
        }
        if (at == "/")
            break;
    }
    if (!top.isEmpty()) {
        const QByteArray dotGit = joined(top, ".git");
        files << dotGit;
        QByteArray gitDir = dotGit;
        if (!isDirectory(dotGit)) {
            const QByteArray text = fileText(dotGit);
            if (text.startsWith("gitdir:"))
                gitDir = joined(top, text.mid(7).trimmed());
        }
        files << joined(gitDir, "config") << joined(gitDir, "config.worktree") << joined(gitDir, "HEAD");
        const QByteArray common = fileText(joined(gitDir, "commondir"));
        if (!common.isEmpty())
            files << joined(joined(gitDir, common), "config");
    }
    // The user's and the system's files, whether they exist now or not.
    const QByteArray home = FileNameCodec::encode(QDir::homePath());
    const QByteArray xdg = environment("XDG_CONFIG_HOME");
    files << joined(xdg.isEmpty() ? joined(home, ".config") : xdg, "git/config") << joined(home, ".gitconfig");
    files << QByteArray("/etc/gitconfig");
    for (const char *name : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
        const QByteArray named = environment(name);
        if (!named.isEmpty())
            files << named;
    }
    const QByteArray base = top.isEmpty() ? FileNameCodec::encode(folder) : top;
    for (const QString &origin : originFiles)
        files << joined(base, FileNameCodec::encode(origin));
    return files;
}

bool ReadGuards::stillHolds(const Entry &entry)
{
    for (const Stamp &stamp : entry.stamps) {
        if (!(stampOf(stamp.path) == stamp))
            return false;
    }
    return true;
}

QMap<QString, QString> ReadGuards::guardFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe)
{
    return entryFor(folder, firstIndex, probe).guard;
}

ReadGuards::Sources ReadGuards::sourcesFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe)
{
    const Entry entry = entryFor(folder, firstIndex, probe);
    Sources sources;
    sources.namesExcludesFile = entry.namesExcludesFile;
    sources.namesDefaultDiffDriver = entry.namesDefaultDiffDriver;
    sources.readingDrivers = entry.readingDrivers;
    for (const Stamp &stamp : entry.stamps)
        sources.files << stamp.path;
    return sources;
}

ReadGuards::Entry ReadGuards::entryFor(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe)
{
    std::optional<std::promise<Entry>> mine;
    std::shared_future<Entry> answer;
    quint64 ticket = 0;
    {
        const std::lock_guard lock(m_mutex);
        const auto kept = m_entries.find(folder);
        if (kept != m_entries.end() && kept->second.firstIndex == firstIndex && stillHolds(kept->second))
            return kept->second;
        const auto running = m_probing.find(folder);
        if (running != m_probing.end() && running->second.firstIndex == firstIndex) {
            answer = running->second.answer;
        } else {
            mine.emplace();
            ticket = ++m_probeTickets;
            m_probing[folder] = Probing{firstIndex, ticket, mine->get_future().share()};
        }
    }
    // A probe started before this asker came reads what is at least as new as the kept answer
    // that no longer holds; its failure is this asker's too.
    if (!mine)
        return answer.get();
    const auto leave = [&] {
        const auto running = m_probing.find(folder);
        if (running != m_probing.end() && running->second.ticket == ticket)
            m_probing.erase(running);
    };
    try {
        Entry entry = probed(folder, firstIndex, probe);
        {
            const std::lock_guard lock(m_mutex);
            leave();
            ++m_probes;
            if (m_entries.size() >= maxEntries)
                m_entries.clear();
            m_entries[folder] = entry;
        }
        mine->set_value(entry);
        return entry;
    } catch (...) {
        {
            const std::lock_guard lock(m_mutex);
            leave();
        }
        mine->set_exception(std::current_exception());
        throw;
    }
}

ReadGuards::Entry ReadGuards::probed(const QString &folder, int firstIndex, const std::function<QByteArray()> &probe)
{
    // Stamped before the probe reads them: a change while it runs is seen next time.
    Entry entry;
    entry.firstIndex = firstIndex;
    for (const QByteArray &file : filesToWatch(folder, {}))
        entry.stamps << stampOf(file);
    const Found found = parse(probe());
    entry.namesExcludesFile = found.namesExcludesFile;
    entry.namesDefaultDiffDriver = found.namesDefaultDiffDriver;
    entry.readingDrivers = found.readingDrivers;
    const QList<QByteArray> all = filesToWatch(folder, found.originFiles);
    for (qsizetype i = entry.stamps.size(); i < all.size(); ++i)
        entry.stamps << stampOf(all.at(i));

    // Environment entries, not -c options: a driver's name may hold "=", which -c would split.
    int index = firstIndex;
    const auto set = [&](const QString &key, const QString &value) {
        entry.guard.insert(QStringLiteral("GIT_CONFIG_KEY_") + QString::number(index), key);
        entry.guard.insert(QStringLiteral("GIT_CONFIG_VALUE_") + QString::number(index), value);
        ++index;
    };
    // git shows signatures only when asked to; a repository can ask for its own checker.
    set(QStringLiteral("log.showSignature"), QStringLiteral("false"));
    for (const QString &driver : found.drivers) {
        const QString prefix = QStringLiteral("filter.") + driver + QLatin1Char('.');
        for (const char *command : {"clean", "smudge", "process"})
            set(prefix + QLatin1String(command), QString());
        set(prefix + QStringLiteral("required"), QStringLiteral("false"));
    }
    // A fetch's programs: "false" for ssh, git's own upload-pack for each remote naming one.
    set(QStringLiteral("core.sshCommand"), QStringLiteral("false"));
    for (const QString &remote : found.uploadPacks)
        set(QStringLiteral("remote.") + remote + QStringLiteral(".uploadpack"), QStringLiteral("git-upload-pack"));
    entry.guard.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(index));

    return entry;
}

int ReadGuards::probes() const
{
    const std::lock_guard lock(m_mutex);
    return m_probes;
}

} // namespace Pelk
