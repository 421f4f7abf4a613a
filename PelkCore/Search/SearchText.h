#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Pelk {

// A text looked for in names and file contents, ignoring letter case (accents count) and
// treating composed and decomposed accented letters alike. Pure ASCII on both sides is
// compared byte by byte, so a walk over mostly ASCII names decodes only what it finds.
class SearchText
{
public:
    SearchText() = default;
    explicit SearchText(const QString &text);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    bool foundIn(QStringView haystack) const;
    // haystack: a raw file name; decoded only when it is not pure ASCII, through the file-name
    // codec and as shown (a byte that is not UTF-8 is one U+FFFD).
    bool foundInUtf8(QByteArrayView haystack) const;
    // The same text, letter case aside.
    bool equals(QStringView other) const;
    // other begins with the text, both lower-cased.
    bool beginsWithLowered(QStringView other) const;

    // Composed form, for text that holds anything beyond ASCII.
    static QString normalized(QStringView text);
    static bool isAscii(QByteArrayView bytes);
    static bool isAscii(QStringView text);

private:
    QString m_text;       // composed
    QByteArray m_ascii;   // lower-cased, when m_text is pure ASCII
    bool m_isAscii = false;
};

} // namespace Pelk
