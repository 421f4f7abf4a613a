/*
 * Sorts files into a tree of type identifiers, by name or by MIME type. forFileName reduces a name
 * to a short key, looks it up in a bounded table shared by threads, and only on a miss asks the
 * pattern table and, if that doesn't settle it, Qt's MIME database. A MIME type found this way
 * goes through forMimeType, which tries ever looser matches and ends at data(). ancestors and
 * conformsTo then answer questions about the tree. The constant arrays are hashed once, on first
 * use, and only read afterwards.
 */
#include "TypeIdentifiers.h"

#include "MimeGlobTable.h"
#include "MimeNameGlobs.h"
#include "StringTable.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>

namespace Pelk::TypeIdentifiers {

namespace {

// One row of the tree. A parent without a row of its own, such as public.item, is a root.
struct Node
{
    const char *identifier;
    // An initializer_list doesn't own its elements; their array lives as long as the kTree object
    // braced around it, so a Node must not be copied out of a temporary.
    std::initializer_list<const char *> parents;
};

// The identifier tree: each identifier with its direct parents.
const Node kTree[] = {
    {"public.content", {"public.item"}},
    {"public.data", {"public.item"}},
    {"public.directory", {"public.item"}},
    {"public.folder", {"public.directory"}},
    {"public.volume", {"public.folder"}},
    {"public.symlink", {"public.item"}},
    {"public.executable", {"public.item"}},
    {"public.unix-executable", {"public.data", "public.executable"}},
    {"public.text", {"public.data", "public.content"}},
    {"public.plain-text", {"public.text"}},
    {"public.utf8-plain-text", {"public.plain-text"}},
    {"public.source-code", {"public.plain-text"}},
    {"public.script", {"public.source-code"}},
    {"public.shell-script", {"public.script"}},
    {"public.python-script", {"public.script"}},
    {"public.ruby-script", {"public.script"}},
    {"public.perl-script", {"public.script"}},
    {"public.php-script", {"public.script"}},
    {"com.netscape.javascript-source", {"public.script"}},
    {"public.c-source", {"public.source-code"}},
    {"public.c-header", {"public.source-code"}},
    {"public.c-plus-plus-source", {"public.source-code"}},
    {"public.c-plus-plus-header", {"public.source-code"}},
    {"public.objective-c-source", {"public.source-code"}},
    {"public.swift-source", {"public.source-code"}},
    {"com.sun.java-source", {"public.source-code"}},
    {"public.json", {"public.text"}},
    {"public.xml", {"public.text"}},
    {"public.yaml", {"public.text"}},
    {"public.html", {"public.text"}},
    {"public.css", {"public.text"}},
    {"public.rtf", {"public.text"}},
    {"public.delimited-values-text", {"public.text"}},
    {"public.comma-separated-values-text", {"public.delimited-values-text"}},
    {"public.tab-separated-values-text", {"public.delimited-values-text"}},
    {"net.daringfireball.markdown", {"public.plain-text"}},
    {"public.log", {"public.plain-text"}},
    {"public.composite-content", {"public.content"}},
    {"com.adobe.pdf", {"public.data", "public.composite-content"}},
    {"public.presentation", {"public.composite-content"}},
    {"public.spreadsheet", {"public.content"}},
    {"com.microsoft.word.doc", {"public.data", "public.composite-content"}},
    {"com.microsoft.excel.xls", {"public.data", "public.spreadsheet"}},
    {"com.microsoft.powerpoint.ppt", {"public.data", "public.presentation"}},
    {"org.openxmlformats.wordprocessingml.document", {"public.zip-archive", "public.composite-content"}},
    {"org.openxmlformats.spreadsheetml.sheet", {"public.zip-archive", "public.spreadsheet"}},
    {"org.openxmlformats.presentationml.presentation", {"public.zip-archive", "public.presentation"}},
    {"org.oasis-open.opendocument.text", {"public.zip-archive", "public.composite-content"}},
    {"public.image", {"public.data", "public.content"}},
    {"public.png", {"public.image"}},
    {"public.jpeg", {"public.image"}},
    {"public.tiff", {"public.image"}},
    {"public.heic", {"public.image"}},
    {"com.compuserve.gif", {"public.image"}},
    {"com.microsoft.bmp", {"public.image"}},
    {"com.microsoft.ico", {"public.image"}},
    {"org.webmproject.webp", {"public.image"}},
    {"public.svg-image", {"public.image", "public.xml"}},
    {"public.audiovisual-content", {"public.data", "public.content"}},
    {"public.movie", {"public.audiovisual-content"}},
    {"public.video", {"public.movie"}},
    {"public.mpeg", {"public.movie"}},
    {"public.mpeg-4", {"public.movie"}},
    {"public.avi", {"public.movie"}},
    {"com.apple.quicktime-movie", {"public.movie"}},
    {"org.webmproject.webm", {"public.movie"}},
    {"org.matroska.mkv", {"public.movie"}},
    {"public.audio", {"public.audiovisual-content"}},
    {"public.mp3", {"public.audio"}},
    {"public.mpeg-4-audio", {"public.audio"}},
    {"public.aiff-audio", {"public.audio"}},
    {"com.microsoft.waveform-audio", {"public.audio"}},
    {"org.xiph.flac", {"public.audio"}},
    {"org.xiph.ogg-audio", {"public.audio"}},
    {"public.archive", {"public.data"}},
    {"public.zip-archive", {"public.archive"}},
    {"org.gnu.gnu-zip-archive", {"public.archive"}},
    {"public.tar-archive", {"public.archive"}},
    {"org.gnu.gnu-zip-tar-archive", {"org.gnu.gnu-zip-archive"}},
    {"public.bzip2-archive", {"public.archive"}},
    {"org.tukaani.xz-archive", {"public.archive"}},
    {"org.7-zip.7-zip-archive", {"public.archive"}},
    {"com.rarlab.rar-archive", {"public.archive"}},
    {"public.disk-image", {"public.archive"}},
};

// MIME types to identifiers. The first MIME type listed for an identifier is its preferred one.
const std::pair<const char *, const char *> kMime[] = {
    {"inode/directory", "public.folder"},
    {"text/plain", "public.plain-text"},
    {"text/markdown", "net.daringfireball.markdown"},
    {"text/x-log", "public.log"},
    {"text/html", "public.html"},
    {"text/css", "public.css"},
    {"text/csv", "public.comma-separated-values-text"},
    {"text/tab-separated-values", "public.tab-separated-values-text"},
    {"application/rtf", "public.rtf"},
    {"text/rtf", "public.rtf"},
    {"application/json", "public.json"},
    {"application/xml", "public.xml"},
    {"text/xml", "public.xml"},
    {"application/yaml", "public.yaml"},
    {"application/x-yaml", "public.yaml"},
    {"text/x-csrc", "public.c-source"},
    {"text/x-chdr", "public.c-header"},
    {"text/x-c++src", "public.c-plus-plus-source"},
    {"text/x-c++hdr", "public.c-plus-plus-header"},
    {"text/x-objcsrc", "public.objective-c-source"},
    {"text/x-swift", "public.swift-source"},
    {"text/x-java", "com.sun.java-source"},
    {"application/x-shellscript", "public.shell-script"},
    {"text/x-python3", "public.python-script"},
    {"text/x-python", "public.python-script"},
    {"application/x-ruby", "public.ruby-script"},
    {"application/x-perl", "public.perl-script"},
    {"application/x-php", "public.php-script"},
    {"text/javascript", "com.netscape.javascript-source"},
    {"application/javascript", "com.netscape.javascript-source"},
    {"application/pdf", "com.adobe.pdf"},
    {"application/msword", "com.microsoft.word.doc"},
    {"application/vnd.ms-excel", "com.microsoft.excel.xls"},
    {"application/vnd.ms-powerpoint", "com.microsoft.powerpoint.ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "org.openxmlformats.wordprocessingml.document"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "org.openxmlformats.spreadsheetml.sheet"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "org.openxmlformats.presentationml.presentation"},
    {"application/vnd.oasis.opendocument.text", "org.oasis-open.opendocument.text"},
    {"image/png", "public.png"},
    {"image/jpeg", "public.jpeg"},
    {"image/tiff", "public.tiff"},
    {"image/heic", "public.heic"},
    {"image/heif", "public.heic"},
    {"image/gif", "com.compuserve.gif"},
    {"image/bmp", "com.microsoft.bmp"},
    {"image/vnd.microsoft.icon", "com.microsoft.ico"},
    {"image/webp", "org.webmproject.webp"},
    {"image/svg+xml", "public.svg-image"},
    {"video/mp4", "public.mpeg-4"},
    {"video/mpeg", "public.mpeg"},
    {"video/x-msvideo", "public.avi"},
    {"video/quicktime", "com.apple.quicktime-movie"},
    {"video/webm", "org.webmproject.webm"},
    {"video/x-matroska", "org.matroska.mkv"},
    {"audio/mpeg", "public.mp3"},
    {"audio/mp4", "public.mpeg-4-audio"},
    {"audio/x-m4a", "public.mpeg-4-audio"},
    {"audio/x-aiff", "public.aiff-audio"},
    {"audio/x-wav", "com.microsoft.waveform-audio"},
    {"audio/vnd.wave", "com.microsoft.waveform-audio"},
    {"audio/flac", "org.xiph.flac"},
    {"audio/x-flac", "org.xiph.flac"},
    {"audio/ogg", "org.xiph.ogg-audio"},
    {"audio/x-vorbis+ogg", "org.xiph.ogg-audio"},
    {"application/zip", "public.zip-archive"},
    {"application/gzip", "org.gnu.gnu-zip-archive"},
    {"application/x-compressed-tar", "org.gnu.gnu-zip-tar-archive"},
    {"application/x-tar", "public.tar-archive"},
    {"application/x-bzip2", "public.bzip2-archive"},
    {"application/x-bzip", "public.bzip2-archive"},
    {"application/x-xz", "org.tukaani.xz-archive"},
    {"application/x-7z-compressed", "org.7-zip.7-zip-archive"},
    {"application/vnd.rar", "com.rarlab.rar-archive"},
    {"application/x-rar", "com.rarlab.rar-archive"},
    {"application/x-cd-image", "public.disk-image"},
    {"application/x-executable", "public.unix-executable"},
    {"application/x-sharedlib", "public.unix-executable"},
};

// Source languages the identifier tree has no node of its own for.
const char *const kOtherSource[] = {
    "text/rust", "text/x-go", "text/x-kotlin", "text/x-scala", "text/x-lua", "application/sql", "text/x-sql",
    "text/x-elixir", "text/x-clojure", "text/x-csharp", "text/x-haskell", "text/x-erlang", "text/x-makefile",
    "text/x-cmake", "application/x-typescript", "text/x-typescript", "application/toml", "text/x-scss",
    "text/x-sass", "text/x-dart", "text/x-objc++src",
};

// The constant arrays as hashes, filled by the constructor and not changed after it, so threads
// can read one instance without a lock.
struct Tables
{
    QHash<QString, QStringList> parents;
    QHash<QString, QString> mimeToIdentifier;
    QHash<QString, QString> preferredMime;

    Tables()
    {
        for (const Node &node : kTree) {
            QStringList list;
            for (const char *p : node.parents)
                list << QString::fromLatin1(p);
            parents.insert(QString::fromLatin1(node.identifier), list);
        }
        for (const auto &[mime, id] : kMime) {
            const QString identifier = QString::fromLatin1(id);
            mimeToIdentifier.insert(QString::fromLatin1(mime), identifier);
            // Only an identifier's first row counts, so public.rtf gives application/rtf and not
            // text/rtf; the order of rows in kMime matters.
            if (!preferredMime.contains(identifier))
                preferredMime.insert(identifier, QString::fromLatin1(mime));
        }
        // Mapped one way only: these add no preferred MIME type, so preferredMimeType gives
        // nothing for public.source-code.
        for (const char *mime : kOtherSource)
            mimeToIdentifier.insert(QString::fromLatin1(mime), QStringLiteral("public.source-code"));
    }
};

const Tables &tables()
{
    // Built by the first caller; C++ makes other threads wait until a function's static is
    // complete.
    static const Tables t;
    return t;
}

// Names are cached by the part that decides their type: the extension after the last dot
// (two parts for the compressed tar forms), or the whole name when it has no dot. The cache
// is bounded so a folder of thousands of distinct dot-less names cannot grow it without end.
struct NameKey
{
    enum Kind { WholeName, Extension, TarExtension } kind;
    // Points into the caller's name, so a NameKey must not outlive it.
    QStringView part; // the name or the extension, as written
};

// dot is the position of the last dot, or -1. No dot, or only a leading one as in .bashrc, makes
// the whole name the part. In backup.tar.gz the last dot is at 10 and the one before at 6, with
// tar between them, so the kind is TarExtension and the part gz.
NameKey nameKeyFor(QStringView name, qsizetype dot)
{
    if (dot <= 0)
        return {NameKey::WholeName, name};
    const QStringView ext = name.mid(dot + 1);
    const qsizetype before = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    // In .tar.gz the earlier dot is at 0, so there is no stem before it and the name counts as a
    // plain gz extension.
    if (before > 0 && name.mid(before + 1, dot - before - 1).compare(QLatin1String("tar"), Qt::CaseInsensitive) == 0)
        return {NameKey::TarExtension, ext};
    return {NameKey::Extension, ext};
}

QString cacheKeyFor(const NameKey &key)
{
    switch (key.kind) {
    case NameKey::WholeName:
        // As written: a few whole names are told apart by case ("core").
        return key.part.toString();
    case NameKey::TarExtension:
        return QStringLiteral("x.tar.") + key.part.toString().toLower();
    case NameKey::Extension:
        break;
    }
    return QStringLiteral("x.") + key.part.toString().toLower();
}

QString lookUp(const QString &key)
{
    // Most keys are settled by the patterns alone, without the database's lock.
    const MimeGlobTable::Verdict verdict = MimeGlobTable::shared().typeFor(key);
    // A settled verdict with an empty type is an answer too: it means data(), and the database
    // isn't asked.
    if (verdict.settled)
        return verdict.type.isEmpty() ? data() : forMimeType(verdict.type);
    // Asked with MatchExtension, by name alone, since a key is no path to a file.
    static const QMimeDatabase database;
    // Dot-less keys are names of their own (README, Makefile); dotted keys are "x.<ext>".
    const QMimeType type = database.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return data();
    return forMimeType(type.name());
}

// The cache key of a name as cacheKeyFor makes it, written into buffer when the part that
// decides its type is ASCII (the usual case: no allocation), else made in spill.
using KeyBuffer = std::array<char16_t, 272>; // "x.tar." and a name of NAME_MAX characters

// Must give exactly what cacheKeyFor gives. The result points into buffer or spill, so both have
// to live as long as it is used. For Photo.PNG the prefix x. and the part PNG make 5 units, x.png,
// in the buffer.
QStringView keyText(const NameKey &key, KeyBuffer &buffer, QString &spill)
{
    const QStringView prefix = key.kind == NameKey::WholeName      ? QStringView()
                               : key.kind == NameKey::TarExtension ? QStringView(u"x.tar.")
                                                                   : QStringView(u"x.");
    const qsizetype length = prefix.size() + key.part.size();
    // A file name of 255 units takes 261 with x.tar. before it and fits the 272; a longer text
    // takes the allocating way.
    if (length > qsizetype(buffer.size())) {
        spill = cacheKeyFor(key);
        return spill;
    }
    std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), buffer.begin());
    char16_t *out = buffer.data() + prefix.size();
    const bool lower = key.kind != NameKey::WholeName;
    for (const QChar c : key.part) {
        char16_t unit = c.unicode();
        // Lower-casing beyond ASCII is left to QString, so an extension with such a letter starts
        // over in spill. A whole name keeps its case and is copied unit by unit, whatever its
        // letters.
        if (lower && unit >= 0x80) {
            spill = cacheKeyFor(key);
            return spill;
        }
        if (lower && unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit + (u'a' - u'A'));
        *out++ = unit;
    }
    return QStringView(buffer.data(), length);
}

// Keys to identifiers, read by every thread that lists a folder without a lock between them.
// Bounded, so that a folder of thousands of distinct names cannot grow it without end; a name
// whose key finds no room is looked up each time.
StringTable &knownKeys()
{
    static StringTable table(4096);
    return table;
}

} // namespace

// Goes from exact to loose and stops at the first hit: the given name, the database type's
// aliases, its canonical name, its ancestors, then the part before the slash. A name that neither
// the tables nor the database know gives data(), even one starting with image/, because the looser
// steps need a database type.
QString forMimeType(const QString &mimeType)
{
    const Tables &t = tables();
    if (auto it = t.mimeToIdentifier.constFind(mimeType); it != t.mimeToIdentifier.constEnd())
        return *it;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    if (!type.isValid())
        return data();
    // Databases can differ in which name is canonical and which an alias, as with audio/x-wav and
    // audio/vnd.wave, so either has to lead to the identifier.
    for (const QString &alias : type.aliases())
        if (auto it = t.mimeToIdentifier.constFind(alias); it != t.mimeToIdentifier.constEnd())
            return *it;
    if (auto it = t.mimeToIdentifier.constFind(type.name()); it != t.mimeToIdentifier.constEnd())
        return *it;
    const QString name = type.name();
    // A type missing from the tables takes an ancestor's identifier: one derived from
    // application/zip becomes public.zip-archive. The first mapped ancestor in the database's
    // order wins.
    for (const QString &ancestor : type.allAncestors()) {
        if (auto it = t.mimeToIdentifier.constFind(ancestor); it != t.mimeToIdentifier.constEnd())
            return *it;
    }
    // These identifiers are broad, so they come last; a type with a mapped ancestor has already
    // been answered above.
    if (name.startsWith(QLatin1String("image/")))
        return QStringLiteral("public.image");
    if (name.startsWith(QLatin1String("video/")))
        return QStringLiteral("public.movie");
    if (name.startsWith(QLatin1String("audio/")))
        return QStringLiteral("public.audio");
    if (name.startsWith(QLatin1String("text/")))
        return QStringLiteral("public.plain-text");
    return data();
}

// For Photo.PNG the last dot is at 5 and the key is x.png; the first lookup leads through
// image/png to public.png, and once that is kept, other PNG names are answered from the table. A
// name with only a leading dot passes the first test, as its dot is at 0, and is keyed whole.
QString forFileName(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Names without any dot (maildirs, object stores, build outputs) are mostly all different,
    // so no cache helps them; the database's own matching costs tens of microseconds a name.
    // Unless one of its patterns for such names applies, its answer is its default type.
    if (dot < 0 && !MimeNameGlobs::shared().mayMatch(name))
        return data();

    const NameKey nameKey = nameKeyFor(name, dot);
    KeyBuffer buffer;
    QString spill;
    const QStringView key = keyText(nameKey, buffer, spill);
    StringTable &known = knownKeys();
    if (const QString *identifier = known.find(key))
        return *identifier;
    const QString identifier = lookUp(key.toString());
    // add gives null when the key finds no room; the identifier is then returned all the same,
    // only not remembered.
    if (const QString *kept = known.add(key, identifier))
        return *kept;
    return identifier;
}

// Walks the tree breadth-first, nearest parents first, and leaves out the identifier itself.
// public.shell-script gives public.script, public.source-code, public.plain-text, public.text,
// public.data, public.content and public.item, in that order.
QStringList ancestors(const QString &identifier)
{
    const Tables &t = tables();
    QStringList result;
    QStringList pending = t.parents.value(identifier);
    while (!pending.isEmpty()) {
        const QString next = pending.takeFirst();
        // public.text reaches public.item through both public.data and public.content; the second
        // time it is passed over, so neither it nor its parents are listed twice.
        if (result.contains(next))
            continue;
        result << next;
        pending << t.parents.value(next);
    }
    // An identifier the tree doesn't know has no parents, but still gets public.item, so it
    // conforms to that at least.
    if (!result.contains(QLatin1String("public.item")) && identifier != QLatin1String("public.item"))
        result << QStringLiteral("public.item");
    return result;
}

bool conformsTo(const QString &identifier, const QString &parent)
{
    // ancestors leaves out the identifier itself, so equality is tested apart; without this
    // public.item wouldn't conform to itself.
    if (identifier == parent)
        return true;
    return ancestors(identifier).contains(parent);
}

// Empty for an identifier that no row of kMime names, such as public.image; its parents and
// children are not tried.
std::optional<QString> preferredMimeType(const QString &identifier)
{
    const Tables &t = tables();
    if (auto it = t.preferredMime.constFind(identifier); it != t.preferredMime.constEnd())
        return *it;
    return std::nullopt;
}

// Uses the name and the first bytes, so two files with one extension can get different answers,
// and nothing is cached by name here. When nothing matches, Qt gives application/octet-stream, so
// the result isn't empty.
QString mimeTypeFor(const QString &fileName, const QByteArray &head)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFileNameAndData(fileName, head).name();
}

std::optional<QString> kindDescription(const QString &mimeType)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    // A folder, the default type and a name the database doesn't know get no description, which
    // leaves the wording to the caller.
    if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("inode/directory"))
        return std::nullopt;
    QString comment = type.comment();
    if (comment.isEmpty())
        return std::nullopt;
    // Reading position 0 needs the emptiness check above. A comment such as "plain text document"
    // becomes "Plain text document".
    comment[0] = comment.at(0).toUpper();
    return comment;
}

} // namespace Pelk::TypeIdentifiers
