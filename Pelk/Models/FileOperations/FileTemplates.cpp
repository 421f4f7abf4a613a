/*
 * Offers built-in texts and the user's own files as starting points for a new file, previews them
 * and writes the chosen one. previewText and create both look at a template's body first and turn
 * to its sourceURL only when there is no body. loadUserTemplates records where a user file is
 * without reading its contents, so the file may change or vanish before it is previewed or copied.
 */
#include "FileTemplates.h"

#include "NewItems.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>

namespace Pelk::FileTemplates {

namespace {

FileTemplate builtIn(const char *id, const char *label, const char *extension, const char *body)
{
    // The first three texts are read as Latin-1 and only the body as UTF-8, so an id, label or
    // extension must stay within Latin-1. The missing sourceURL marks a built-in.
    return {QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(extension),
            QString::fromUtf8(body), std::nullopt};
}

// The length of a complete UTF-8 prefix: a lead byte near the end whose sequence runs past
// the end is cut off, so only a character split by the limit is dropped.
qsizetype completePrefixLength(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    // Three steps back are enough: the lead of a four-byte character that lacks at least one byte
    // is at most third from the end. "a€" is 61 E2 82 AC; cut to 61 E2 82, the loop passes 82,
    // finds E2 at back 2 needing 3 bytes, and returns 1, which leaves "a".
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        // ASCII and bytes that cannot lead a sequence count as length 1, so they are never cut
        // off; a bad byte stays in for the decoder to reject.
        const int length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// The first previewByteLimit bytes of a regular file. Only the head is ever read, so a large
// template costs no more than its first bytes; a FIFO or device is never waited on.
std::optional<QByteArray> readHead(const QString &path)
{
    try {
        return FileOps::readHead(path, previewByteLimit);
    } catch (const FileSystemError &) {
        return std::nullopt;
    }
}

} // namespace

const QList<FileTemplate> &builtIns()
{
    static const QList<FileTemplate> templates = {
        builtIn("txt", "Empty Text File", "txt", ""),
        builtIn("md", "Markdown Document", "md", "# Title\n\nWrite here.\n"),
        builtIn("swift", "Swift File", "swift", "import Foundation\n\n"),
        builtIn("py", "Python File", "py", "#!/usr/bin/env python3\n\n"),
        builtIn("json", "JSON File", "json", "{}"),
        builtIn("yaml", "YAML File", "yaml", "---\n"),
        builtIn("sh", "Shell Script", "sh", "#!/usr/bin/env bash\n\n"),
    };
    return templates;
}

QString userTemplatesFolder()
{
    return Paths::dataDir() + QStringLiteral("/Templates");
}

QList<FileTemplate> loadUserTemplates(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QList<FileTemplate> templates;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName().startsWith(u'.'))
            continue;
        struct stat st {};
        // QDir::Files also lists links that point to files. lstat() sees the link itself, so only
        // real regular files become templates.
        if (::lstat(FileNameCodec::encode(entry.absoluteFilePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The suffix is what follows the last dot: "report.tar.gz" gets the label "report.tar
        // (user)" and the extension "gz", and "Makefile" falls back to "txt".
        const QString suffix = entry.suffix();
        templates.append({QStringLiteral("user:") + entry.absoluteFilePath(),
                          entry.completeBaseName() + QStringLiteral(" (user)"),
                          suffix.isEmpty() ? QStringLiteral("txt") : suffix, std::nullopt,
                          FileNameCodec::fileUrl(entry.absoluteFilePath())});
    }
    // Labels omit the extension, so "a.md" and "a.txt" compare equal here; the stable sort leaves
    // them in the name order of the listing.
    std::stable_sort(templates.begin(), templates.end(), [](const FileTemplate &a, const FileTemplate &b) {
        return a.label.toLower() < b.label.toLower();
    });
    return templates;
}

std::optional<QString> decodePreview(const QByteArray &head)
{
    const QByteArray whole = head.left(completePrefixLength(head));
    // Stateless makes an incomplete sequence at the end an error instead of something held back
    // for a next call, which is why the split character is cut off beforehand.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and storing it as a QString is what runs the conversion.
    // With auto here, hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(whole);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString previewText(const FileTemplate &templ)
{
    if (templ.body)
        return templ.body->isEmpty() ? QStringLiteral("(empty)") : *templ.body;
    const QString binary = QStringLiteral("(binary template)");
    if (!templ.sourceURL)
        return binary;
    const std::optional<QByteArray> head = readHead(FileNameCodec::localPath(*templ.sourceURL));
    if (!head)
        return binary;
    return decodePreview(*head).value_or(binary);
}

QString filenameFor(const QString &current, const FileTemplate &templ)
{
    const QString typed = current.trimmed();
    QString base;
    if (typed.isEmpty() || typed == QLatin1String("Untitled.txt")) {
        base = QStringLiteral("Untitled");
    } else {
        const QString last = typed.section(u'/', -1);
        const qsizetype dot = last.lastIndexOf(u'.');
        // Only a suffix of the last component is replaced: "v1.2/notes.txt" has 14 characters, of
        // which ".txt" takes 4, so left(10) gives "v1.2/notes". A leading dot does not start a
        // suffix, so ".env" stays whole and becomes ".env.md".
        base = dot > 0 && dot + 1 < last.size() ? typed.left(typed.size() - (last.size() - dot)) : typed;
    }
    return base + u'.' + templ.suggestedExtension;
}

std::optional<QString> create(const FileTemplate &templ, const QUrl &folder, const QString &name)
{
    const QUrl target = NewItems::child(folder, name.trimmed());
    // This check only provides the clearer sentence. A file that appears after it is not replaced
    // either; that failure is worded by the handler below.
    if (NewItems::exists(target))
        return QStringLiteral("A file already exists at ") + QDir::cleanPath(FileNameCodec::display(FileNameCodec::localPath(target))).section(u'/', -1) + u'.';
    try {
        const QString path = FileOps::localPath(target);
        if (templ.body)
            FileOps::writeNewFile(path, templ.body->toUtf8());
        else if (templ.sourceURL)
            FileOps::copyNoReplace(FileOps::localPath(*templ.sourceURL), path);
    } catch (...) {
        return NewItems::describe(std::current_exception());
    }
    return std::nullopt;
}

} // namespace Pelk::FileTemplates
