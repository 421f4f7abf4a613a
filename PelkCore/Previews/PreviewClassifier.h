#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace Pelk {

// Decides what kind of preview a file gets from its first bytes, its type identifier (by its
// name) and its extension. It reads nothing itself: the preview service hands it the head.
class PreviewClassifier
{
public:
    // The most bytes of a file's head the classifier looks at.
    static constexpr qsizetype headBytes = 4096;
    // The TypeScript language name, shared with the highlighter's rule table.
    static QString typeScript() { return QStringLiteral("typescript"); }

    struct PreviewClass
    {
        enum class Kind { code, markdown, json, yaml, image, video, archive, text, binary };
        Kind kind = Kind::binary;
        QString language; // code only: a name of languageForExtension's table

        static PreviewClass code(QString language) { return {Kind::code, std::move(language)}; }
        static PreviewClass of(Kind kind) { return {kind, {}}; }
        bool operator==(const PreviewClass &) const = default;
    };

    // The whole decision. magicBytes: the file's first bytes (at most headBytes), or nothing
    // when they could not be read. A head of headBytes is taken to be cut there. The order:
    // signatures, then the type, the extension and the text test, where a head that looks
    // like text is never an image, video or audio by its type, and one that is not text is
    // never code, Markdown, JSON, YAML or text by its type or extension. Legacy (Latin-1) text
    // is text where its name or type says so; without such a claim only UTF-8 is text.
    static PreviewClass classify(const QUrl &url, const std::optional<QByteArray> &magicBytes);

    // The language for a file-name extension, compared exactly (classify lower-cases first).
    static std::optional<QString> languageForExtension(QStringView extension);

    // The file name of a URL as the file system has it (a local URL through the file-name codec).
    static QString fileNameOf(const QUrl &url);
    // The text after the last dot of a name, lower-cased; empty for none and for a name that
    // only begins with its dot (".bashrc").
    static QString extensionOf(QStringView fileName);

    // The class the first bytes alone prove, or nothing.
    static std::optional<PreviewClass> magicClass(QByteArrayView head);
    // No zero byte, and valid UTF-8 (a head of headBytes without a character its end cut).
    static bool looksLikeText(QByteArrayView head);
    // Text in a single-byte legacy encoding, read as ISO Latin-1: no zero byte, and control
    // characters (other than tab, line and page ends, backspace and escape) at most one byte
    // in 32. Judged on what the bytes are, wherever the first one past ASCII lies; a name or
    // type that claims text is still needed (classify).
    static bool looksLikeLatin1Text(QByteArrayView head);
    // Whether data holds bytes at offset at (a signature test).
    static bool hasBytesAt(QByteArrayView data, qsizetype at, QByteArrayView bytes)
    {
        return data.size() >= at + bytes.size() && data.sliced(at, bytes.size()) == bytes;
    }
};

} // namespace Pelk
