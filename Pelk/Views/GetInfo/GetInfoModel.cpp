/*
 * Loads the facts about one item in stages and publishes them field by field. load() reads the
 * file system facts on the I/O pool, hands them to publish(), then goes on to tags, applications,
 * thumbnail and git. Waiting is done with co_await, so other code, including a second load(), can
 * run in between. After a wait, load() and its thumbnail and git helpers check that the model
 * still exists and that their generation number is still the latest before they touch a field.
 */
#include "GetInfoModel.h"

#include "OpenWithHelper.h"
#include "ThumbnailHelper.h"

#include "Git/GitService.h"
#include "Inspection/ChflagsHelper.h"
#include "Inspection/ItemFacts.h"
#include "Platform/ByteCountFormatter.h"
#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Platform/WorkPool.h"
#include "Tags/TagService.h"
#include "Views/FileViews/WorkspaceIcons.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>

namespace Pelk {

GetInfoModel::GetInfoModel(QObject *parent) : QObject(parent) {}

namespace {

// The locale's own time with seconds, on the clock the file list uses (24-hour where the
// locale's is): its long time format without the zone, which formattedDate adds itself.
QString timeWithSeconds(const QLocale &locale)
{
    // "HH:mm:ss t" becomes "HH:mm:ss", and "t HH:mm:ss" gives the same.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Text between single quotes is literal, so a t in there is kept. A doubled quote flips
        // the state twice and so leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // A run such as "tttt" is one zone field and is skipped as a whole.
        while (i + 1 < format.size() && format.at(i + 1) == c)
            ++i;
        // The blank that joined the zone to the rest goes with it.
        if (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        else if (i + 1 < format.size() && format.at(i + 1).isSpace())
            ++i;
    }
    return out.trimmed();
}

} // namespace

QString GetInfoModel::formattedDate(const std::optional<QDateTime> &date)
{
    // An empty optional and an invalid QDateTime are treated alike.
    if (!date || !date->isValid())
        return QStringLiteral("—");
    // The medium date and the time with seconds.
    const QLocale locale;
    const QDateTime local = date->toLocalTime();
    const QString text = locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
                         + locale.toString(local.time(), timeWithSeconds(locale));
    // The zone's abbreviation now, not at the date: a summer date read in winter shows winter's.
    const QString zone = QDateTime::currentDateTime().timeZoneAbbreviation();
    return text + QLatin1Char(' ') + zone;
}

void GetInfoModel::publish(const QUrl &url, const ItemFacts &facts)
{
    // cleanPath() drops a trailing slash, without which the last section would be empty: "/a/b/"
    // becomes "/a/b" and yields "b".
    const QString name = QDir::cleanPath(FileNameCodec::localPath(url)).section(QLatin1Char('/'), -1);
    set(m_isDirectory, facts.isDirectory, Field::isDirectory);
    set(m_creationDate, facts.created, Field::creationDate);
    set(m_modificationDate, facts.modified, Field::modificationDate);
    set(m_lastOpenedDate, facts.accessed, Field::lastOpenedDate);
    set(m_contentTypeIdentifier, facts.typeIdentifier, Field::contentTypeIdentifier);
    set(m_kindDescription, facts.kindDescription(FileNameCodec::display(name)), Field::kindDescription);
    set(m_isHidden, facts.hiddenByName, Field::isHidden);
    set(m_summarySize, facts.isDirectory || !facts.size ? QStringLiteral("—") : ByteCountFormatter::format(*facts.size),
        Field::summarySize);
    // Without a status, the permissions, owner, group and lock keep their former values rather
    // than being shown as zero.
    if (facts.status) {
        set(m_posixPermissions, PosixPermissions::parseMode(quint16(facts.status->mode)), Field::posixPermissions);
        set(m_ownerName, facts.ownerName, Field::ownerName);
        set(m_groupName, facts.groupName, Field::groupName);
        set(m_isLocked, bool(facts.status->flags & ChflagsHelper::lockedFlag), Field::isLocked);
        // The flag can only add to the answer taken from the name: an item hidden by its name
        // stays hidden without the flag.
        if (facts.status->flags & ChflagsHelper::hiddenFlag)
            set(m_isHidden, true, Field::isHidden);
    }
    if (facts.isBundle)
        set(m_appVersion, facts.appVersion, Field::appVersion);
    m_icon = facts.isDirectory ? WorkspaceIcons::byName(url, true).icon : WorkspaceIcons::forMimeName(facts.mimeType);
    // QIcon cannot be compared for equality, so the icon is announced on each publish. It must be
    // in place before loadThumbnail() runs, which takes it as the fallback.
    Q_EMIT changed(Field::icon);
    set(m_xattrs, facts.xattrs, Field::xattrs);
    set(m_spotlightComment, facts.comment, Field::spotlightComment);
}

QCoro::Task<> GetInfoModel::load(QUrl url)
{
    QPointer<GetInfoModel> self(this);
    // The newest call owns the model. If a load with generation 4 is waiting when another starts,
    // the number becomes 5 and the first one stops at its next check.
    const quint64 generation = ++m_generation;
    set(m_isLoading, true, Field::isLoading);
    const QString path = FileNameCodec::localPath(url);
    QFuture<ItemFacts> reading = WorkPool::run(WorkPool::io(), [path] { return ItemFacts::read(path); });
    const ItemFacts facts = co_await WorkPool::joining(reading);
    // self is tested first, because current() reads a member and must not run on a destroyed
    // model.
    if (!self || !current(generation))
        co_return;
    publish(url, facts);

    QCoro::Task<> tagsRead = refreshTags(url);
    co_await tagsRead;
    if (!self || !current(generation))
        co_return;

    // Folders skip this step, so the application fields are not touched for them.
    if (!facts.isDirectory) {
        const QString mimeType = facts.mimeType;
        // The source is fetched before the job starts, and the shared pointer held by the job
        // keeps it alive. The snapshot itself is taken on the pool thread.
        const std::shared_ptr<DesktopEntryCatalog::Source> catalog = DesktopEntryCatalog::shared().source();
        QFuture<OpenWithHelper::Applications> finding = WorkPool::run(WorkPool::io(), [mimeType, catalog] {
            const DesktopEntryCatalog::SnapshotPtr applications = catalog->snapshot();
            return OpenWithHelper::applications(mimeType, *applications);
        });
        const OpenWithHelper::Applications applications = co_await WorkPool::joining(finding);
        if (!self || !current(generation))
            co_return;
        set(m_openWithApps, applications.all, Field::openWithApps);
        m_defaultApp = applications.defaultApp;
        Q_EMIT changed(Field::defaultApp);
    }

    // The two slow ones side by side; the load waits for the slower.
    QCoro::Task<> thumbnail = loadThumbnail(url, generation);
    // A QCoro task starts running when it is called, so both are under way before the first
    // co_await below, and the order of the two waits does not matter.
    QCoro::Task<> git = loadGit(url, facts.isDirectory, generation);
    co_await thumbnail;
    co_await git;
    // A superseded load leaves isLoading true on purpose: the newer load is still running and will
    // clear it.
    if (!self || !current(generation))
        co_return;
    set(m_isLoading, false, Field::isLoading);
}

QCoro::Task<> GetInfoModel::refreshTags(QUrl url)
{
    QPointer<GetInfoModel> self(this);
    TagService service;
    QFuture<QList<Tag>> reading = service.tags(url);
    QList<Tag> tags;
    // A failed read ends in an empty list, which is published like any other result. The exception
    // must not escape, or load() would end before its later steps.
    try {
        tags = co_await WorkPool::joining(reading);
    } catch (const std::exception &) {
        tags.clear();
    }
    if (self)
        set(m_tags, tags, Field::tags);
}

QCoro::Task<> GetInfoModel::loadThumbnail(QUrl url, quint64 generation)
{
    QPointer<GetInfoModel> self(this);
    // Copied before the wait, since a later load may replace m_icon meanwhile.
    const QIcon fallback = m_icon;
    QCoro::Task<QImage> making = ThumbnailHelper::generate(url, fallback);
    const QImage image = co_await making;
    if (!self || !current(generation))
        co_return;
    // Assigned without set(), whose comparison would go through the pixels of both images.
    m_thumbnail = image;
    Q_EMIT changed(Field::thumbnail);
}

// Finds the repository, then the item's status in it, then its last commit, publishing after each
// step. A failure in the first step ends the work; a failure in either of the others counts as an
// empty list, so that field becomes empty and the rest still shows.
QCoro::Task<> GetInfoModel::loadGit(QUrl url, bool isDirectory, quint64 generation)
{
    QPointer<GetInfoModel> self(this);
    // A file is looked up by its folder: "/a/b.txt" gives "/a".
    const QUrl folder = isDirectory ? url : url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    std::optional<RepoInfo> repo;
    try {
        QFuture<std::optional<RepoInfo>> discovering = GitService::shared().discoverRepo(folder);
        repo = co_await WorkPool::joining(discovering);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !current(generation) || !repo)
        co_return;
    set(m_gitInfo, repo, Field::gitInfo);
    const QUrl root = repo->root;

    QList<GitFileEntry> entries;
    try {
        QFuture<QList<GitFileEntry>> reading = GitService::shared().status(root);
        entries = co_await WorkPool::joining(reading);
    } catch (const std::exception &) {
    }
    if (!self || !current(generation))
        co_return;
    const QString itemPath = QDir::cleanPath(FileNameCodec::localPath(url));
    std::optional<GitFileEntry> entry;
    for (const GitFileEntry &candidate : std::as_const(entries)) {
        // Both paths are cleaned so that a trailing slash on a folder cannot prevent a match. The
        // item itself must be listed; an entry for something inside a folder does not count for
        // the folder.
        if (QDir::cleanPath(FileNameCodec::localPath(candidate.url)) == itemPath) {
            entry = candidate;
            break;
        }
    }
    set(m_gitFileStatus, entry, Field::gitFileStatus);

    QList<GitCommit> commits;
    try {
        const std::optional<QUrl> file(url);
        QFuture<QList<GitCommit>> logging = GitService::shared().log(file, root, 1);
        commits = co_await WorkPool::joining(logging);
    } catch (const std::exception &) {
    }
    // An empty list, whether from a failed log or an item without commits, is published as no
    // commit.
    if (!self || !current(generation))
        co_return;
    set(m_gitLastCommit, commits.isEmpty() ? std::nullopt : std::optional<GitCommit>(commits.first()), Field::gitLastCommit);
}

} // namespace Pelk
