#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// A starting point for a new file: one of the built-in texts, or a file of the user's own in
// the "Templates" folder of the application's data folder.
struct FileTemplate
{
    QString id;                 // "txt", "md", ...; "user:" + path for a user template
    QString label;              // shown in the list
    QString suggestedExtension; // without its dot
    std::optional<QString> body; // built-ins
    std::optional<QUrl> sourceURL; // user templates

    friend bool operator==(const FileTemplate &, const FileTemplate &) = default;
};

namespace FileTemplates {

inline constexpr qsizetype previewByteLimit = 2048;

// The seven built-ins, in their fixed order.
const QList<FileTemplate> &builtIns();

// The folder of the user's templates: "Templates" in the application's data folder.
QString userTemplatesFolder();
// The regular, non-hidden files directly inside folder as templates, sorted by lower-cased
// label (plain code-point order, stable). Empty when the folder is missing or unreadable;
// never creates it. Blocks on the disk.
QList<FileTemplate> loadUserTemplates(const QString &folder = userTemplatesFolder());

// The text shown for a template: "(empty)" for an empty body, the body, or the first
// previewByteLimit bytes of a user template as UTF-8 ("(binary template)" when they are not
// text or cannot be read). A character cut in two by the limit is dropped, not taken for
// binary. Blocks on the disk for a user template.
QString previewText(const FileTemplate &templ);
// The text of those bytes, or none when they are not UTF-8 (a sequence cut off at the very
// end is left out).
std::optional<QString> decodePreview(const QByteArray &head);

// The file name after choosing templ: the typed base name (or "Untitled" for a blank or
// untouched name) with the template's extension.
QString filenameFor(const QString &current, const FileTemplate &templ);

// Writes the template as name inside folder. Refuses a taken name with "A file already
// exists at <last component>."; a body is written to a temporary sibling and moved into place
// without replacing, a user template copied without replacing. Gives the sentence of a
// failure, or none. Blocks on the disk.
std::optional<QString> create(const FileTemplate &templ, const QUrl &folder, const QString &name);

} // namespace FileTemplates

} // namespace Pelk
