#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// What a server wrote, or a tool wrote for it (a status message, the summary of an error body,
// an element's name, an error output), with every secret of the connection masked
// (RemoteText::redacted): the one form in which such a text goes into an error or a log. It is
// made only by masking, and the masking is done on the server's words alone, before an error
// puts them into a sentence of Pelk's own: a short password ("a") masks a word of what the
// server said, never a word of the sentence around it.
class ServerWords
{
public:
    ServerWords() = default;
    // The text with the secrets masked.
    ServerWords(const QString &text, const QStringList &secrets);

    // RemoteText::redactedSummary of an error body; none when it is not UTF-8 text.
    static std::optional<ServerWords> summary(QByteArrayView body, const QStringList &secrets, qsizetype most = 300);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.trimmed().isEmpty(); }

    friend bool operator==(const ServerWords &, const ServerWords &) = default;

private:
    QString m_text;
};

} // namespace Pelk
