#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

namespace Pelk::S3XMLEvents {

// Feeds a document to a handler as start-element, character-data and end-element events, names
// as written in the document (namespace processing off). CDATA sections give no text. Reading
// stops at the first error; what the handler collected until then stands.
template<typename Handler>
void feed(const QByteArray &body, Handler &handler)
{
    QXmlStreamReader reader(body);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            handler.start(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::EndElement:
            handler.end(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                handler.characters(reader.text());
            break;
        default:
            break;
        }
    }
}

} // namespace Pelk::S3XMLEvents
