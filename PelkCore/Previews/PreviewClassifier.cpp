/*
 * Picks a preview kind from a file's first bytes and its name, and the first match wins.
 * classify() returns at once if magicClass() finds a signature; otherwise it runs the two text
 * tests on the head and lets the name's type and extension claim only what those tests allow.
 * Nothing is kept between calls, but the order of the checks in classify() is part of the result,
 * so moving one changes what some files become.
 */
#include "PreviewClassifier.h"
#include "Platform/PathNames.h"

#include "PreviewText.h"

#include "Platform/FileNameCodec.h"
#include "Platform/TypeIdentifiers.h"

#include <array>

namespace Pelk {

namespace {

using Kind = PreviewClassifier::PreviewClass::Kind;

// A literal passed here is read up to its first zero byte, so a signature that contains one needs
// a view with an explicit length.
bool startsWith(QByteArrayView data, QByteArrayView prefix, qsizetype at = 0)
{
    return PreviewClassifier::hasBytesAt(data, at, prefix);
}

bool oneOf(QStringView extension, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (extension == QLatin1String(name))
            return true;
    return false;
}

bool conforms(const QString &type, std::initializer_list<const char *> parents)
{
    for (const char *parent : parents)
        if (TypeIdentifiers::conformsTo(type, QString::fromLatin1(parent)))
            return true;
    return false;
}

} // namespace

// Sixteen bytes are enough: the furthest field read, at offset 8, ends at 12. Formats packed as a
// zip match the zip signature, so a .docx comes out as an archive.
std::optional<PreviewClassifier::PreviewClass> PreviewClassifier::magicClass(QByteArrayView head)
{
    const QByteArrayView data = head.first(std::min<qsizetype>(head.size(), 16));
    if (data.isEmpty())
        return std::nullopt;
    if (startsWith(data, "\x89PNG") || startsWith(data, "\xFF\xD8\xFF") || startsWith(data, "GIF87a")
        || startsWith(data, "GIF89a"))
        return PreviewClass::of(Kind::image);
    if (data.size() >= 12) {
        if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8))
            return PreviewClass::of(Kind::image);
        // Bytes 4 to 7 say "ftyp" and 8 to 11 hold the brand: "heic" gives an image, "isom" a
        // video. A brand with a byte past ASCII is emptied, matches no still brand and counts as
        // video.
        if (startsWith(data, "ftyp", 4)) {
            QByteArrayView brand = data.sliced(8, 4);
            for (char c : brand)
                if (uchar(c) > 127)
                    brand = {};
            static constexpr std::array<const char *, 7> stillBrands = {"heic", "heix", "hevc", "heim",
                                                                        "heis", "mif1", "msf1"};
            for (const char *still : stillBrands)
                if (brand == QByteArrayView(still))
                    return PreviewClass::of(Kind::image);
            return PreviewClass::of(Kind::video);
        }
    }
    if (startsWith(data, "PK\x03\x04") || startsWith(data, "PK\x05\x06") || startsWith(data, "\x1F\x8B")
        || startsWith(data, QByteArrayView("7z\xBC\xAF\x27\x1C", 6)) || startsWith(data, "Rar!"))
        return PreviewClass::of(Kind::archive);
    return std::nullopt;
}

bool PreviewClassifier::looksLikeText(QByteArrayView head)
{
    if (head.contains('\0'))
        return false;
    // Only a full head may end inside a character. A shorter one is taken as the whole file, so a
    // broken last character there fails the test. An empty head passes as text.
    if (head.size() >= headBytes)
        head = head.first(PreviewText::withoutCutCharacter(head));
    return head.isValidUtf8();
}

bool PreviewClassifier::looksLikeLatin1Text(QByteArrayView head)
{
    qsizetype controls = 0;
    for (const char byte : head) {
        const uchar c = uchar(byte);
        if (c == 0)
            return false;
        const bool c0 = c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != '\b' && c != 0x1B;
        if (c0 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            ++controls;
    }
    // A head of 4096 bytes may hold 128 control bytes but not 129; below 32 bytes a single one
    // fails.
    return controls * 32 <= head.size();
}

std::optional<QString> PreviewClassifier::languageForExtension(QStringView extension)
{
    if (extension == QLatin1String("swift"))
        return QStringLiteral("swift");
    if (oneOf(extension, {"py", "pyw"}))
        return QStringLiteral("python");
    if (oneOf(extension, {"js", "mjs", "cjs", "jsx"}))
        return QStringLiteral("javascript");
    if (oneOf(extension, {"ts", "tsx"}))
        return typeScript();
    if (oneOf(extension, {"html", "htm", "xhtml"}))
        return QStringLiteral("html");
    if (extension == QLatin1String("css"))
        return QStringLiteral("css");
    if (oneOf(extension, {"sh", "bash", "zsh", "ksh"}))
        return QStringLiteral("shell");
    return std::nullopt;
}

QString PreviewClassifier::fileNameOf(const QUrl &url)
{
    // Trailing slashes go first, or "/a/b/" would give an empty name. With no slash left,
    // lastIndexOf returns -1 and the whole path is the name.
    const QString path = PathNames::withoutTrailingSlashes(url.isLocalFile() ? FileNameCodec::localPath(url) : url.path());
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString PreviewClassifier::extensionOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot (-1) and a leading dot (0) both end here; "a.tar.gz" has its last dot at 5 and gives
    // "gz".
    if (dot <= 0)
        return {};
    return fileName.sliced(dot + 1).toString().toLower();
}

PreviewClassifier::PreviewClass PreviewClassifier::classify(const QUrl &url, const std::optional<QByteArray> &magicBytes)
{
    const QString name = fileNameOf(url);
    const QString extension = extensionOf(name);
    // Unknown names come back as public.data, which conforms to none of the types asked below.
    const QString type = name.isEmpty() ? QString() : TypeIdentifiers::forFileName(name);

    // A signature outranks the name: PNG bytes in notes.txt are an image.
    if (magicBytes) {
        if (auto byMagic = magicClass(*magicBytes))
            return *byMagic;
    }
    // The head decides what a name may claim: text is no picture or film, and bytes that are
    // not text are no source, document or data text. Legacy text may be claimed by a name.
    const bool text = magicBytes && looksLikeText(*magicBytes);
    // Without a head both flags are false, so nothing is ruled out and the name alone decides.
    // Both are false for Latin-1 text too: a .py file in it is still code, while one with no claim
    // ends as binary.
    const bool notText = magicBytes && !text && !looksLikeLatin1Text(*magicBytes);

    if (!type.isEmpty()) {
        if (!text) {
            if (conforms(type, {"public.image"}))
                return PreviewClass::of(Kind::image);
            if (conforms(type, {"public.movie", "public.audiovisual-content"}))
                return PreviewClass::of(Kind::video);
        }
        if (conforms(type, {"public.archive", "public.zip-archive", "org.gnu.gnu-zip-archive"}))
            return PreviewClass::of(Kind::archive);
        if (!notText && conforms(type, {"public.json"}))
            return PreviewClass::of(Kind::json);
    }
    if (!notText) {
        if (auto language = languageForExtension(extension))
            return PreviewClass::code(*language);
        if (oneOf(extension, {"md", "markdown", "mdown", "mkd"}))
            return PreviewClass::of(Kind::markdown);
        if (oneOf(extension, {"json", "json5", "ndjson"}))
            return PreviewClass::of(Kind::json);
        if (oneOf(extension, {"yaml", "yml"}))
            return PreviewClass::of(Kind::yaml);
        if (oneOf(extension, {"txt", "log", "csv", "tsv"}))
            return PreviewClass::of(Kind::text);
    }
    // No text test guards this. magicClass() knows no signature for tar, bz2 or xz, so the
    // extension has to settle them.
    if (oneOf(extension, {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar"}))
        return PreviewClass::of(Kind::archive);
    // Asked after the extension tables because a more specific type may also conform to plain
    // text; asked earlier, it could turn Markdown or source into plain text.
    if (!notText && !type.isEmpty() && conforms(type, {"public.plain-text"}))
        return PreviewClass::of(Kind::text);
    return PreviewClass::of(text ? Kind::text : Kind::binary);
}

} // namespace Pelk
