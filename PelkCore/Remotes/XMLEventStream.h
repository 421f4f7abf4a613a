#pragma once

#include <QByteArray>

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>

namespace Pelk {

// Reads an XML document that arrives in pieces (an HTTP answer as it streams) and hands a
// handler its events: start(name), characters(text) and end(name), names as written in the
// document (namespace processing off), character data in pieces with entities decoded, CDATA
// sections left out. No document tree is built and nothing of a piece is kept once read, so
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
        m_reader.setNamespaceProcessing(false);
    }

    // Reads the piece; false once a text passed the limit.
    bool feed(QByteArrayView piece)
    {
        // In small pieces: the reader moves what it has not read yet each time it takes a
        // little of it, so a large piece would be moved over and over.
        constexpr qsizetype step = 16 * 1024;
        for (qsizetype at = 0; at < piece.size() && !m_tooLong; at += step) {
            const QByteArrayView part = piece.sliced(at, std::min(step, piece.size() - at));
            m_reader.addData(QByteArray(part.data(), part.size()));
            m_sinceToken += part.size();
            read();
            if (m_sinceToken > m_textLimit * 4)
                m_tooLong = true; // a token that does not end
        }
        return !m_tooLong;
    }

    // Everything has come: whether the document was well-formed (a document cut short is not).
    bool finish()
    {
        if (!m_tooLong)
            read();
        return !m_tooLong && !m_reader.hasError() && m_reader.atEnd();
    }

    bool isTooLong() const { return m_tooLong; }
    QString errorString() const
    {
        return m_reader.errorString().isEmpty() ? QStringLiteral("unknown XML error") : m_reader.errorString();
    }

private:
    void read()
    {
        while (!m_tooLong && !m_reader.atEnd()) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                return; // the rest has not come yet, or the document is broken: finish() tells
            m_sinceToken = 0;
            switch (token) {
            case QXmlStreamReader::StartElement:
                m_text = 0;
                m_handler.start(m_reader.qualifiedName());
                break;
            case QXmlStreamReader::EndElement:
                m_text = 0;
                m_handler.end(m_reader.qualifiedName());
                break;
            case QXmlStreamReader::Characters:
                if (m_reader.isCDATA())
                    break;
                m_text += m_reader.text().size();
                if (m_text > m_textLimit)
                    m_tooLong = true;
                else
                    m_handler.characters(m_reader.text());
                break;
            default:
                break;
            }
        }
    }

    Handler &m_handler;
    qsizetype m_textLimit;
    QXmlStreamReader m_reader;
    qsizetype m_sinceToken = 0; // bytes fed since the reader last made a token
    qsizetype m_text = 0;       // characters of the element being read
    bool m_tooLong = false;
};

} // namespace Pelk
