#pragma once

#include <QString>
#include <QStringList>

namespace Pelk {

// A path as the stores keep it in their files (JSON files, the user defaults). JSON text is
// Unicode, so a path in FileNameCodec's form that holds bytes that are not UTF-8 cannot stand
// there as it is (its escapes would be written as "?"): such an absolute path is written as its
// file URL with every such byte percent-encoded ("file:///tmp/x%E9.txt"), the form
// transfer_queue.json keeps its URLs in. Every other path is written as it stands, as earlier
// versions wrote it, so their files and these read the same.
//
// Reading takes a text for that URL form only when it is a file URL without a host, query or
// fragment whose path has a byte that is not UTF-8. A path written as it stands never is one
// (an absolute path starts with "/"), nor is text a person typed, nor any value an earlier
// version stored, so no stored value is ever read as anything but what was written.
namespace StoredPath {

QString text(const QString &path);
QString path(const QString &text);

QStringList texts(const QStringList &paths);
QStringList paths(const QStringList &texts);

} // namespace StoredPath

} // namespace Pelk
