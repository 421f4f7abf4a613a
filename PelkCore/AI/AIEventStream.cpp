/*
 * Turns arriving bytes into answer pieces in three stages. feed cuts the bytes into lines and
 * keeps an unfinished one for the next call, readLine picks out the fields that count, and the
 * reader for the chosen format adds text, an end or an error to the Outcome. Once an end or error
 * is read, the stream ignores all further input. finish belongs after the last feed, to read a
 * line left without an end.
 */
#include "AIEventStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Pelk {

namespace {

const QByteArray dataField = "data: ";
const QByteArray eventField = "event: ";

// Broken JSON and valid JSON that is not an object, such as an array, give the same empty result.
std::optional<QJsonObject> objectOf(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The sentence of a provider's error object ({"error": {"message": ...}} or {"error": "..."}).
QString errorSentence(const QJsonValue &error)
{
    // A value that is neither string nor object turns into an empty object here, so it ends in the
    // general sentence below.
    QString message = error.isString() ? error.toString() : error.toObject().value(QLatin1String("message")).toString();
    return message.isEmpty() ? QStringLiteral("The AI provider reported an error.") : message;
}

} // namespace

AIEventStream::Outcome AIEventStream::feed(QByteArrayView bytes)
{
    Outcome outcome;
    for (const char c : bytes) {
        if (m_ended)
            break;
        // The flag outlives the call, so CR at the end of one piece and LF at the start of the
        // next make one line end. It is updated before the skip, so in CR LF LF the second LF
        // still ends a line of its own.
        const bool lfAfterCR = c == '\n' && m_afterCR;
        m_afterCR = c == '\r';
        if (lfAfterCR)
            continue;
        if (c == '\r' || c == '\n') {
            readLine(std::exchange(m_partial, {}), outcome);
            continue;
        }
        m_partial.append(c);
    }
    return outcome;
}

AIEventStream::Outcome AIEventStream::finish()
{
    Outcome outcome;
    if (!m_ended && !m_partial.isEmpty())
        readLine(std::exchange(m_partial, {}), outcome);
    return outcome;
}

void AIEventStream::readLine(const QByteArray &line, Outcome &outcome)
{
    // The name stays in force until the next event line; a blank line does not clear it.
    if (m_format == Format::messages && line.startsWith(eventField)) {
        m_event = line.mid(eventField.size());
        return;
    }
    if (!line.startsWith(dataField))
        return;
    const QByteArray data = line.mid(dataField.size());
    if (m_format == Format::chatCompletions)
        readChatData(data, outcome);
    else
        readMessagesData(data, outcome);
    // feed stops at its next byte once this is set, so no later line can add to the Outcome or
    // reset the flag.
    m_ended = outcome.done || outcome.error.has_value();
}

void AIEventStream::readChatData(const QByteArray &data, Outcome &outcome)
{
    // Compared before parsing, because this marker is not valid JSON and would be skipped as a
    // malformed line.
    if (data == "[DONE]") {
        outcome.done = true;
        return;
    }
    const std::optional<QJsonObject> object = objectOf(data);
    if (!object)
        return;
    if (object->contains(QLatin1String("error"))) {
        outcome.error = errorSentence(object->value(QLatin1String("error")));
        return;
    }
    const QJsonArray choices = object->value(QLatin1String("choices")).toArray();
    if (choices.isEmpty() || !choices.first().isObject())
        return;
    // Missing keys give empty values all along the chain, so a chunk without text, or with null
    // content, adds nothing. Only the first choice is read.
    const QJsonValue content = choices.first().toObject().value(QLatin1String("delta")).toObject().value(QLatin1String("content"));
    if (content.isString() && !content.toString().isEmpty())
        outcome.pieces.append(content.toString());
}

void AIEventStream::readMessagesData(const QByteArray &data, Outcome &outcome)
{
    // Unlike other data, an error that cannot be parsed is not skipped: it still ends the answer,
    // with the general sentence.
    if (m_event == QByteArray("error")) {
        const std::optional<QJsonObject> object = objectOf(data);
        outcome.error = errorSentence(object ? object->value(QLatin1String("error")) : QJsonValue());
        return;
    }
    if (m_event != QByteArray("content_block_delta"))
        return;
    const std::optional<QJsonObject> object = objectOf(data);
    if (!object)
        return;
    const QJsonValue text = object->value(QLatin1String("delta")).toObject().value(QLatin1String("text"));
    if (text.isString() && !text.toString().isEmpty())
        outcome.pieces.append(text.toString());
}

} // namespace Pelk
