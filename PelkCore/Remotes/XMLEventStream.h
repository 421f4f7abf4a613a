#pragma once

#include "XMLScanner.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace Pelk {

// Reads an XML document that arrives in pieces (an HTTP answer as it streams) and hands a
// handler its events: start(name), characters(text) and end(name), names as written in the
// document (namespaces not processed), character data in pieces with entities decoded, CDATA
// sections left out (see XMLScanner for what is refused). No document tree is built and nothing of a piece is kept once read, so
// what a large answer costs is what the handler makes of it. The one parser of the XML
// documents of the HTTP kinds (S3's answers, WebDAV's Multi-Status).
//
// A text that goes on without end (one element's character data, or a token that never
// closes) is refused once it passes `textLimit` characters: feed() then returns false and
// reads nothing more.
template<typename Handler>
class XMLEventStream
{
public:
    explicit XMLEventStream(Handler &handler, qsizetype textLimit = qsizetype(1) << 20)
        : m_handler(handler), m_textLimit(textLimit)
    {
    }

    // Reads the piece; false once a text passed the limit.
    bool feed(QByteArrayView piece)
    {
        // In steps: the scanner holds only what it has not read, so a large piece is never
        // copied whole.
        constexpr qsizetype step = 64 * 1024;
        for (qsizetype at = 0; at < piece.size() && !m_tooLong; at += step) {
            m_scanner.addData(piece.sliced(at, std::min(step, piece.size() - at)));
            read();
            if (m_scanner.pendingBytes() > m_textLimit * 4)
                m_tooLong = true; // a token that does not end
        }
        return !m_tooLong;
    }

    // Everything has come: whether the document was well-formed (a document cut short is not).
    bool finish()
    {
        if (!m_tooLong) {
            m_scanner.endOfInput();
            read();
        }
        return !m_tooLong && !m_scanner.hasError() && m_ended;
    }

    bool isTooLong() const { return m_tooLong; }
    QString errorString() const
    {
        return m_scanner.errorString().isEmpty() ? QStringLiteral("unknown XML error") : m_scanner.errorString();
    }

private:
    void read()
    {
        while (!m_tooLong) {
            switch (m_scanner.next()) {
            case XMLScanner::Token::StartElement:
                m_text = 0;
                // A handler that asks for them is told the tag's namespace declarations first.
                if constexpr (requires(Handler &h) { h.declared(m_scanner.namespaceDeclarations()); }) {
                    if (!m_scanner.namespaceDeclarations().isEmpty())
                        m_handler.declared(m_scanner.namespaceDeclarations());
                }
                m_handler.start(m_scanner.name());
                break;
            case XMLScanner::Token::EndElement:
                m_text = 0;
                m_handler.end(m_scanner.name());
                break;
            case XMLScanner::Token::Characters:
                m_text += m_scanner.text().size();
                if (m_text > m_textLimit)
                    m_tooLong = true;
                else
                    m_handler.characters(m_scanner.text());
                break;
            case XMLScanner::Token::EndDocument:
                m_ended = true;
                return;
            case XMLScanner::Token::NeedMore:
            case XMLScanner::Token::Invalid:
                return; // the rest has not come yet, or the document is broken: finish() tells
            }
        }
    }

    Handler &m_handler;
    qsizetype m_textLimit;
    XMLScanner m_scanner;
    qsizetype m_text = 0; // characters of the element being read
    bool m_tooLong = false;
    bool m_ended = false;
};

} // namespace Pelk
