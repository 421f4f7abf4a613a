#pragma once

#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <initializer_list>
#include <optional>
#include <variant>

namespace Pelk {

// The highlighted lines of a source text, numbered from 1; a line's HTML is escaped text with
// <span> runs of the classes kw, str, num and com (SyntaxHighlighter). Every line's markup sits
// in one string beside where each line ends: five million empty lines cost 4 bytes each, not
// a string and a number each (160 MB, and most of a second spent only touching that memory).
// Markup past the first 4 G characters (far beyond what a preview reads) is not kept: such
// lines read as empty.
class HighlightedLines
{
public:
    HighlightedLines() = default;
    HighlightedLines(std::initializer_list<QStringView> html);

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // The number shown beside a line: its place, counted from 1.
    qint64 number(qsizetype index) const { return qint64(index) + 1; }
    QStringView html(qsizetype index) const;

    void reserve(qsizetype lines, qsizetype characters);
    void append(QStringView html);
    // For a writer that makes a line's markup in place: appends to markup(), then ends the line.
    QString &markup() { return m_html; }
    void endLine();

    bool operator==(const HighlightedLines &) const = default;

private:
    QString m_html;
    QList<quint32> m_ends; // where each line's markup ends in m_html
};

// One member of an archive as a preview lists it.
struct ArchiveEntryStub
{
    QString path;
    qint64 size = 0;
    bool isDir = false;

    bool operator==(const ArchiveEntryStub &) const = default;
};

// The typed preview of one file, as PreviewService makes it and the preview views draw it.
// Exactly one case holds, each with its payload; two values are equal when they hold the same
// case with equal payloads.
class PreviewKind
{
public:
    // In declaration order; the payload types below follow the same order.
    enum class Case {
        syntaxHighlightedCode,
        markdownRendered,
        prettyJSON,
        prettyYAML,
        imageWithEXIF,
        videoMetadata,
        archiveContents,
        hexDump,
        plainText,
    };

    struct SyntaxHighlightedCode
    {
        QString language; // a name the classifier chose ("swift", "python", "typescript", ...)
        HighlightedLines lines;
        bool operator==(const SyntaxHighlightedCode &) const = default;
    };
    struct MarkdownRendered
    {
        QString html; // an HTML fragment, every block ended by a line feed
        bool operator==(const MarkdownRendered &) const = default;
    };
    struct PrettyJSON
    {
        QString text;
        bool operator==(const PrettyJSON &) const = default;
    };
    struct PrettyYAML
    {
        QString text;
        bool operator==(const PrettyYAML &) const = default;
    };
    struct ImageWithEXIF
    {
        std::optional<QUrl> thumbnailPath; // none is made: always absent
        QMap<QString, QString> exif;       // dotted keys ("PixelWidth", "Exif.ExposureTime", "TIFF.Make")
        bool operator==(const ImageWithEXIF &) const = default;
    };
    struct VideoMetadata
    {
        double duration = 0;                // seconds; 0 when unknown
        QString codec;                      // a four-character code; empty when there is none
        std::optional<QSizeF> dimensions;   // pixels, unrotated; absent without a video track
        bool operator==(const VideoMetadata &) const = default;
    };
    struct ArchiveContents
    {
        QList<ArchiveEntryStub> entries;
        bool operator==(const ArchiveContents &) const = default;
    };
    struct HexDump
    {
        QString text;
        bool operator==(const HexDump &) const = default;
    };
    struct PlainText
    {
        QString text;
        bool operator==(const PlainText &) const = default;
    };

    using Payload = std::variant<SyntaxHighlightedCode, MarkdownRendered, PrettyJSON, PrettyYAML, ImageWithEXIF,
                                 VideoMetadata, ArchiveContents, HexDump, PlainText>;

    PreviewKind() : m_payload(PlainText{}) {} // empty plain text
    PreviewKind(Payload payload) : m_payload(std::move(payload)) {}

    static PreviewKind syntaxHighlightedCode(QString language, HighlightedLines lines)
    {
        return Payload(SyntaxHighlightedCode{std::move(language), std::move(lines)});
    }
    static PreviewKind markdownRendered(QString html) { return Payload(MarkdownRendered{std::move(html)}); }
    static PreviewKind prettyJSON(QString text) { return Payload(PrettyJSON{std::move(text)}); }
    static PreviewKind prettyYAML(QString text) { return Payload(PrettyYAML{std::move(text)}); }
    static PreviewKind imageWithEXIF(std::optional<QUrl> thumbnailPath, QMap<QString, QString> exif)
    {
        return Payload(ImageWithEXIF{std::move(thumbnailPath), std::move(exif)});
    }
    static PreviewKind videoMetadata(double duration, QString codec, std::optional<QSizeF> dimensions)
    {
        return Payload(VideoMetadata{duration, std::move(codec), dimensions});
    }
    static PreviewKind archiveContents(QList<ArchiveEntryStub> entries) { return Payload(ArchiveContents{std::move(entries)}); }
    static PreviewKind hexDump(QString text) { return Payload(HexDump{std::move(text)}); }
    static PreviewKind plainText(QString text) { return Payload(PlainText{std::move(text)}); }

    Case kind() const { return Case(m_payload.index()); }
    // The case's name as declared ("syntaxHighlightedCode", ...), for logs and tools.
    QString caseName() const;
    // The payload when this value holds case T, else null.
    template<typename T>
    const T *as() const
    {
        return std::get_if<T>(&m_payload);
    }
    const Payload &payload() const { return m_payload; }

    bool operator==(const PreviewKind &) const = default;

private:
    Payload m_payload;
};

} // namespace Pelk
