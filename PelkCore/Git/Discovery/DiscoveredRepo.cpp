/*
 * Makes the records of the discovery list, updates their status and turns them into JSON for the
 * cache and back. A record starts from a folder URL alone; later a status read or a failure
 * overwrites the status fields and leaves root, name and isManual as they were. Decoding checks
 * each record in full and gives up at the first bad one, so a caller gets the complete list or
 * nothing.
 */
#include "DiscoveredRepo.h"

#include "RepoFolderURL.h"

#include "Platform/Collation.h"
#include "Platform/JsonFile.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace Pelk {

DiscoveredRepo DiscoveredRepo::unread(const QUrl &root, bool isManual)
{
    DiscoveredRepo repo;
    repo.root = RepoFolderURL::of(root);
    repo.name = RepoFolderURL::nameOf(root);
    repo.isManual = isManual;
    return repo;
}

void DiscoveredRepo::applyStatus(const std::optional<RepoInfo> &info, const QDateTime &when)
{
    // With no info the fields fall back to their defaults but the time is still set, so a folder
    // that was read and held no repository can be told from one not read yet, whose
    // lastStatusUpdate is absent.
    branch = info ? info->branch : std::nullopt;
    isDirty = info && info->isDirty;
    aheadCount = info ? info->aheadCount : 0;
    behindCount = info ? info->behindCount : 0;
    stashCount = info ? info->stashCount : 0;
    lastStatusUpdate = when;
    // A sentence left from an earlier failure must not outlive a read that went through.
    statusError.reset();
}

void DiscoveredRepo::applyFailure(const QString &sentence, const QDateTime &when)
{
    // This must come first: applyStatus clears statusError, so a sentence set before the call
    // would be lost. It also drops the branch and counts of the last good read.
    applyStatus(std::nullopt, when);
    statusError = sentence;
}

size_t qHash(const DiscoveredRepo &repo, size_t seed)
{
    // The status fields take part as well as root, so the same repository hashes differently after
    // a new read. An absent branch hashes like an empty one; operator== still tells the two apart.
    return qHashMulti(seed, repo.root, repo.name, repo.branch.value_or(QString()), repo.isDirty, repo.isManual,
                      repo.aheadCount, repo.behindCount, repo.stashCount, repo.lastStatusUpdate.value_or(QDateTime()),
                      repo.statusError.value_or(QString()));
}

void sortByName(QList<DiscoveredRepo> &repos)
{
    std::stable_sort(repos.begin(), repos.end(), [](const DiscoveredRepo &a, const DiscoveredRepo &b) {
        return Collation::compare(a.name, b.name) < 0;
    });
}

namespace RepoCacheFormat {

namespace {

std::optional<int> count(const QJsonObject &object, QLatin1StringView key)
{
    const std::optional<qint64> value = JsonFile::wholeNumber(object.value(key));
    // The range is checked before narrowing: 3000000000 is a whole number but above int's
    // 2147483647, so it gives nothing instead of a wrapped count.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

std::optional<DiscoveredRepo> decodeRecord(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue root = object.value(QLatin1String("root"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue dirty = object.value(QLatin1String("isDirty"));
    const QJsonValue manual = object.value(QLatin1String("isManual"));
    const std::optional<int> ahead = count(object, QLatin1String("aheadCount"));
    const std::optional<int> behind = count(object, QLatin1String("behindCount"));
    const std::optional<int> stashes = count(object, QLatin1String("stashCount"));
    // A missing key yields an undefined JSON value, which fails these type tests just as a wrong
    // type does.
    if (!root.isString() || !name.isString() || !dirty.isBool() || !manual.isBool() || !ahead || !behind || !stashes)
        return std::nullopt;
    const QUrl url(root.toString(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || RepoFolderURL::pathOf(url).isEmpty())
        return std::nullopt;

    DiscoveredRepo repo;
    repo.root = RepoFolderURL::of(url);
    repo.name = name.toString();
    repo.isDirty = dirty.toBool();
    repo.isManual = manual.toBool();
    repo.aheadCount = *ahead;
    repo.behindCount = *behind;
    repo.stashCount = *stashes;
    // The three optional keys may be missing, but one that is present with another type, null
    // included, fails the record.
    if (object.contains(QLatin1String("branch"))) {
        const QJsonValue branch = object.value(QLatin1String("branch"));
        if (!branch.isString())
            return std::nullopt;
        repo.branch = branch.toString();
    }
    if (object.contains(QLatin1String("lastStatusUpdate"))) {
        const QJsonValue seconds = object.value(QLatin1String("lastStatusUpdate"));
        if (!seconds.isDouble())
            return std::nullopt;
        repo.lastStatusUpdate = JsonFile::fromReferenceSeconds(seconds.toDouble());
    }
    if (object.contains(QLatin1String("statusError"))) {
        const QJsonValue error = object.value(QLatin1String("statusError"));
        if (!error.isString())
            return std::nullopt;
        repo.statusError = error.toString();
    }
    return repo;
}

} // namespace

QJsonArray encode(const QList<DiscoveredRepo> &repos)
{
    QJsonArray array;
    for (const DiscoveredRepo &repo : repos) {
        QJsonObject object{
            {QLatin1String("aheadCount"), repo.aheadCount},
            {QLatin1String("behindCount"), repo.behindCount},
            {QLatin1String("isDirty"), repo.isDirty},
            {QLatin1String("isManual"), repo.isManual},
            {QLatin1String("name"), repo.name},
            {QLatin1String("root"), RepoFolderURL::text(repo.root)},
            {QLatin1String("stashCount"), repo.stashCount},
        };
        // Absent values get no key at all, since the decoder would refuse a null here. QJsonObject
        // sorts its keys, so inserting late does not change the order in the file.
        if (repo.branch)
            object.insert(QLatin1String("branch"), *repo.branch);
        if (repo.lastStatusUpdate)
            object.insert(QLatin1String("lastStatusUpdate"), JsonFile::toReferenceSeconds(*repo.lastStatusUpdate));
        if (repo.statusError)
            object.insert(QLatin1String("statusError"), *repo.statusError);
        array.append(object);
    }
    return array;
}

std::optional<QList<DiscoveredRepo>> decode(const QJsonDocument &document)
{
    // An empty array is valid and decodes to an empty list, which is not the same answer as
    // nothing.
    if (!document.isArray())
        return std::nullopt;
    QList<DiscoveredRepo> repos;
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        std::optional<DiscoveredRepo> repo = decodeRecord(value);
        if (!repo)
            return std::nullopt;
        repos.append(std::move(*repo));
    }
    return repos;
}

} // namespace RepoCacheFormat

} // namespace Pelk
