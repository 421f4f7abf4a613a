#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace Pelk {

// A pull reader of UTF-8 XML that arrives in pieces: it hands out start tags, end tags and
// character data (entities decoded, line ends as "\n") one token at a time, reading the bytes
// as they are and keeping only what it has not read yet. Names are given as written
// (namespaces are not processed, but a start tag's namespace declarations are told); other
// attributes, comments, processing instructions and CDATA sections are checked or skipped,
// never reported.
//
// It reads what servers answer (S3 and WebDAV documents) and refuses what is not well-formed:
// tags that do not match or do not close, a name that is not one (two colons too), an
// attribute without a quoted value, "<" in a value, an unknown or unfinished reference, a
// character XML does not allow, bytes that are not UTF-8, an encoding other than UTF-8,
// text or a second element outside the document's element. A document type declaration is
// refused: nothing a server answers needs one, and its entities are how a small document
// grows without end. Duplicate attributes are not looked for (no reader here uses them).
class XMLScanner
{
public:
    enum class Token : quint8 {
        StartElement, // name()
        EndElement,   // name(); an empty element gives a start and then an end
        Characters,   // text(): a piece of one element's character data
        NeedMore,     // what is left is not a whole token yet: addData() then next() again
        EndDocument,  // the document's element has closed and every byte after it was read
        Invalid,      // errorString() says why; the scanner reads nothing more
    };

    void addData(QByteArrayView piece);
    // No more data comes: what is left must end the document.
    void endOfInput() { m_endOfInput = true; }

    Token next();

    QStringView name() const { return m_name; }
    // The namespaces the start tag just read declares: each prefix ("" for "xmlns" itself) and
    // the namespace's name.
    const QList<std::pair<QString, QString>> &namespaceDeclarations() const { return m_namespaces; }
    QStringView text() const { return m_text; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // Bytes held that are no token yet (a tag or a reference still arriving).
    qsizetype pendingBytes() const { return m_data.size() - m_pos; }

private:
    Token fail(const QString &why);
    Token markup();
    Token startTag(qsizetype end);
    Token endTag(qsizetype end);
    Token characters();
    Token whitespaceOutside();
    bool skipUntil(QByteArrayView terminator);
    qsizetype tagEnd();
    bool readName(qsizetype &at, qsizetype end, QString *into);
    bool readAttributes(qsizetype at, qsizetype end);
    bool checkDeclaration(qsizetype from, qsizetype to);

    QByteArray m_data;
    qsizetype m_pos = 0;       // first byte not read yet
    qsizetype m_scanFrom = 0;  // where the search for the end of the markup at m_pos goes on
    char m_quote = 0;          // the quote open at m_scanFrom inside a tag, or 0
    bool m_endOfInput = false;
    bool m_started = false;    // a byte of the document was read: no declaration comes now
    bool m_markRead = false;   // the byte order mark was read
    bool m_rootSeen = false;
    bool m_pendingEnd = false; // an empty element's end comes next
    QString m_name;
    QString m_text;
    QString m_error;
    QList<std::pair<QString, QString>> m_namespaces;
    QByteArray m_open;                       // the names of the open elements, one after another
    QVarLengthArray<qsizetype, 32> m_starts; // where each open name begins in m_open
};

} // namespace Pelk
