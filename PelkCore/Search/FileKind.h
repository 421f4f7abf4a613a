#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace Pelk {

// The coarse kind of a file, decided by its name's extension alone. Raw values are the case
// names ("image", ...); the extension sets do not overlap and have no set for `other`.
enum class FileKind { image, video, document, archive, code, audio, other };

namespace FileKinds {
const QList<FileKind> &allCases(); // in declaration order
QString rawValue(FileKind kind);
std::optional<FileKind> fromRawValue(QStringView raw); // exact, case-sensitive

// Lower-case extensions without the dot, made once on first use.
const QSet<QString> &imageExts();
const QSet<QString> &videoExts();
const QSet<QString> &audioExts();
const QSet<QString> &archiveExts();
const QSet<QString> &codeExts();
const QSet<QString> &documentExts();

// The kind of a file from its name: the lower-cased extension looked up in the image, video,
// audio, archive, code and document sets in that order; no extension or none of them gives
// `other`.
FileKind classify(const QUrl &url);
FileKind classifyName(QStringView name);

// The type identifiers that stand for the kind in a metadata index; empty for `other`.
QStringList indexContentTypes(FileKind kind);

// The text after the last "." of a name; empty when the name has no dot, ends with one, or
// begins with its only dot (".profile").
QStringView pathExtension(QStringView name);
} // namespace FileKinds

} // namespace Pelk
