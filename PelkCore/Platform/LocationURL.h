#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Pelk {

// Locations named by a UUID as their host: remote tabs ("pelk-sftp://<UUID>/path") and error
// tabs ("pelk-error://<UUID>/"). QUrl keeps hosts in lower case, while the UUID's text form
// everywhere else (files, keychain accounts) is upper case: these are the one way such URLs
// are made and turned into text, so the text always carries the upper-case UUID.
namespace LocationURL {

// A location's path made absolute, "//" collapsed, no trailing "/" but for the root ("" is "/").
QString cleanPath(const QString &path);
// The URL of path (cleaned as cleanPath does). A path in FileNameCodec's form keeps its bytes,
// percent-encoded.
QUrl make(const QString &scheme, const QUuid &id, const QString &path);
// The URL's text, fully encoded (as files store URLs), with a UUID host in upper case.
QString text(const QUrl &url);
// The UUID a location names as its host, if it names one.
std::optional<QUuid> hostID(const QUrl &url);

} // namespace LocationURL

} // namespace Pelk
