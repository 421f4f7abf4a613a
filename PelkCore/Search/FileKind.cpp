/*
 * Decides a file's kind from the extension in its name and converts kinds to and from text; no
 * file is opened. classify takes the name from a URL and passes it to classifyName, which
 * lower-cases what pathExtension finds and tries one extension set after another. Each set and the
 * list of kinds is a function-local static, so it is built once, even with several threads
 * calling, and the returned reference stays valid while the program runs.
 */
#include "FileKind.h"

namespace Pelk::FileKinds {

namespace {

// Members must be written in lower case, because classifyName lower-cases the extension before
// looking it up: "PNG" finds "png", but an upper-case member would never be found.
QSet<QString> setOf(std::initializer_list<const char *> members)
{
    QSet<QString> set;
    for (const char *member : members)
        set.insert(QString::fromLatin1(member));
    return set;
}

} // namespace

const QList<FileKind> &allCases()
{
    // Kept by hand: a kind added to the enum but not listed here cannot be found by fromRawValue.
    static const QList<FileKind> cases{FileKind::image, FileKind::video, FileKind::document, FileKind::archive,
                                       FileKind::code,  FileKind::audio, FileKind::other};
    return cases;
}

QString rawValue(FileKind kind)
{
    switch (kind) {
    case FileKind::image:
        return QStringLiteral("image");
    case FileKind::video:
        return QStringLiteral("video");
    case FileKind::document:
        return QStringLiteral("document");
    case FileKind::archive:
        return QStringLiteral("archive");
    case FileKind::code:
        return QStringLiteral("code");
    case FileKind::audio:
        return QStringLiteral("audio");
    case FileKind::other:
        break;
    }
    return QStringLiteral("other");
}

std::optional<FileKind> fromRawValue(QStringView raw)
{
    // Compares against rawValue instead of keeping a second table, so both directions share one
    // spelling. "image" is found, while "Image" gives nullopt.
    for (FileKind kind : allCases()) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

const QSet<QString> &imageExts()
{
    static const QSet<QString> set =
        setOf({"png", "jpg", "jpeg", "gif", "heic", "heif", "tiff", "tif", "bmp", "webp", "svg", "raw", "cr2", "nef"});
    return set;
}

const QSet<QString> &videoExts()
{
    static const QSet<QString> set = setOf({"mov", "mp4", "m4v", "mkv", "avi", "wmv", "webm", "flv", "mpg", "mpeg"});
    return set;
}

const QSet<QString> &audioExts()
{
    static const QSet<QString> set = setOf({"mp3", "wav", "aac", "flac", "ogg", "m4a", "aiff", "alac", "opus"});
    return set;
}

const QSet<QString> &archiveExts()
{
    static const QSet<QString> set =
        setOf({"zip", "tar", "gz", "tgz", "bz2", "tbz", "xz", "7z", "rar", "lz", "lzma", "zst"});
    return set;
}

const QSet<QString> &codeExts()
{
    // Extensions with more than one use are settled here: "ts", "json" and "html" count as code,
    // so "clip.ts" is not a video.
    static const QSet<QString> set =
        setOf({"swift", "m",    "mm",   "h",   "hpp", "c",    "cc",  "cpp", "rs",  "go",   "py",   "rb",
               "java",  "kt",   "ts",   "tsx", "js",  "jsx",  "json", "yaml", "yml", "toml", "sh",   "bash",
               "zsh",   "html", "css",  "scss", "sql", "lua", "php",  "pl",  "ex",  "exs",  "scala", "clj"});
    return set;
}

const QSet<QString> &documentExts()
{
    static const QSet<QString> set =
        setOf({"txt", "md",  "markdown", "rtf", "rtfd", "pdf",  "doc",     "docx", "pages", "key",
               "keynote", "ppt", "pptx", "xls", "xlsx", "numbers", "csv", "tsv", "log"});
    return set;
}

QStringView pathExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The first test covers both no dot (-1) and a leading dot (0). In "archive.tar.gz" the last
    // dot is at 11 of 14 characters, so the result is "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    // This is a view into the caller's text and is valid only as long as that text lives.
    return name.mid(dot + 1);
}

FileKind classifyName(QStringView name)
{
    const QString extension = pathExtension(name).toString().toLower();
    if (extension.isEmpty())
        return FileKind::other;
    if (imageExts().contains(extension))
        return FileKind::image;
    if (videoExts().contains(extension))
        return FileKind::video;
    if (audioExts().contains(extension))
        return FileKind::audio;
    if (archiveExts().contains(extension))
        return FileKind::archive;
    if (codeExts().contains(extension))
        return FileKind::code;
    if (documentExts().contains(extension))
        return FileKind::document;
    return FileKind::other;
}

FileKind classify(const QUrl &url)
{
    // A URL that ends in a slash has an empty file name and so gives other.
    return classifyName(url.fileName());
}

QStringList indexContentTypes(FileKind kind)
{
    switch (kind) {
    case FileKind::image:
        return {QStringLiteral("public.image")};
    case FileKind::video:
        return {QStringLiteral("public.movie"), QStringLiteral("public.video")};
    case FileKind::document:
        return {QStringLiteral("public.text"), QStringLiteral("com.adobe.pdf"), QStringLiteral("public.composite-content")};
    case FileKind::archive:
        return {QStringLiteral("public.archive"), QStringLiteral("public.zip-archive")};
    case FileKind::code:
        return {QStringLiteral("public.source-code")};
    case FileKind::audio:
        return {QStringLiteral("public.audio")};
    case FileKind::other:
        break;
    }
    // Reached for other, which has no type identifier to stand for it.
    return {};
}

} // namespace Pelk::FileKinds
