#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The newest release an update feed announces. The feed is one JSON object:
//   {"version": "0.2.0", "url": "https://example.org/pelk/0.2.0", "notes": "What changed."}
// "version" is required (dotted decimal numbers); "url", the page the user may open in the
// browser, is kept only when it is an https address; "notes" is optional text. Nothing in a
// feed is ever downloaded or run: the checker only tells the user.
struct UpdateRelease
{
    QString version;
    QUrl pageURL; // empty when the feed gave none, or one that is not https
    QString notes;
};

namespace UpdateFeed {

constexpr qint64 maximumSize = 1 << 20; // a feed larger than this is refused unread

std::optional<UpdateRelease> parse(const QByteArray &json);
// Compares dotted versions number by number ("0.10.0" is after "0.9.3"; a missing part counts
// as 0); nothing when either is not such a version.
std::optional<int> compareVersions(const QString &a, const QString &b);

} // namespace UpdateFeed

} // namespace Pelk
