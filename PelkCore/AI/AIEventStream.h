#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// Reads a streamed answer's server-sent events as their bytes arrive. Lines end at CR, LF or
// CR LF (also across pieces); only "data: " lines mean anything, and for the messages format
// only under "event: content_block_delta" (the last "event: " line names the current event).
// A data line that is not the expected JSON shape is skipped. An error event (a
// chat-completions object with "error", a messages "event: error") ends the answer with its
// message; "[DONE]" ends a chat-completions answer.
class AIEventStream
{
public:
    enum class Format { chatCompletions, messages };

    struct Outcome
    {
        QStringList pieces; // non-empty, in order
        bool done = false;  // "[DONE]" was read: nothing after it counts
        std::optional<QString> error;
    };

    explicit AIEventStream(Format format) : m_format(format) {}

    // The pieces of the lines these bytes complete.
    Outcome feed(QByteArrayView bytes);
    // The last line, when the body ended without a line end.
    Outcome finish();

private:
    void readLine(const QByteArray &line, Outcome &outcome);
    void readChatData(const QByteArray &data, Outcome &outcome);
    void readMessagesData(const QByteArray &data, Outcome &outcome);

    Format m_format;
    QByteArray m_partial;
    bool m_afterCR = false;
    std::optional<QByteArray> m_event;
    bool m_ended = false;
};

} // namespace Pelk
