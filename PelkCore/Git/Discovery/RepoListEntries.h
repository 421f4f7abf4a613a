#pragma once

#include <QDateTime>
#include <QLatin1StringView>
#include <QUrl>

namespace Pelk {

// A folder the user pinned as a repository; its URL is its identity.
struct ManualRepoEntry
{
    static constexpr QLatin1StringView dateKey{"addedAt"};

    QUrl url;
    QDateTime addedAt;

    const QUrl &id() const { return url; }
    const QDateTime &date() const { return addedAt; }
    friend bool operator==(const ManualRepoEntry &, const ManualRepoEntry &) = default;
};

// A discovered repository the user hid; its URL is its identity.
struct HiddenRepoEntry
{
    static constexpr QLatin1StringView dateKey{"hiddenAt"};

    QUrl url;
    QDateTime hiddenAt;

    const QUrl &id() const { return url; }
    const QDateTime &date() const { return hiddenAt; }
    friend bool operator==(const HiddenRepoEntry &, const HiddenRepoEntry &) = default;
};

inline size_t qHash(const ManualRepoEntry &entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.url, entry.addedAt);
}

inline size_t qHash(const HiddenRepoEntry &entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.url, entry.hiddenAt);
}

} // namespace Pelk
