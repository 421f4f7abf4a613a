#include "JSONPretty.h"

#include "Platform/JsonFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace Pelk::JSONPretty {

QString prettyPrint(const QString &text)
{
    // Qt's reader takes only an array or object at the top, so the value is read as the one
    // element of an array and taken out again; "1, 2" makes two elements and is no JSON.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text.toUtf8();
    wrapped += ']';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    wrapped.clear();
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return text;
    return QString::fromUtf8(JsonFile::serialize(document.array().first(), {.pretty = true, .escapeSlashes = true}));
}

} // namespace Pelk::JSONPretty
