#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace Pelk {

// The one builder of the application's own "pelk" URLs, the ones it hands to
// URLSchemeActions::handle inside the process. Every query value is percent-encoded in full
// (all but unreserved characters and "/"), from the bytes of the file-name codec's form, so a
// name holding "&", "=", "+", "#" or "%" (even "%41") comes back out of
// URLSchemeActions::parse byte for byte. Each builder gives no URL when none can be formed.
namespace PelkURL {

// A caller's path as a location: a leading tilde expanded; nothing when the result is not
// absolute (a relative path would be read against Pelk's own working folder, not the
// caller's) or could name nothing (PathNames::fitsSystemLimits), so a huge argument is refused
// before any URL, view or label is made of it.
std::optional<QString> absolutePath(const QString &path);

// "pelk://open?path=..." with the path's tilde expanded; nothing for a path that absolutePath
// refuses.
std::optional<QUrl> open(const QString &path);
// "pelk://test/<action>" with one query item per entry, in order; no query without entries.
std::optional<QUrl> test(const QString &action, const QList<std::pair<QString, QString>> &query = {});
// "pelk://search?q=..." ("q" always present), and "in" with the scope's tilde expanded when
// a scope is given and not empty; nothing when absolutePath refuses that scope. A query longer
// than maximumQueryLength is cut there.
std::optional<QUrl> search(const QString &query, const std::optional<QString> &scope);

// The longest search text handed on, in UTF-16 units: more than any name or content search
// needs, and far less than would hold up the window.
inline constexpr qsizetype maximumQueryLength = 4096;
// The text cut to maximumQueryLength, never between the halves of a surrogate pair.
QString boundedQuery(const QString &query);

// One query value (or name) as it goes into such a URL.
QByteArray encodeValue(const QString &value);

} // namespace PelkURL

} // namespace Pelk
