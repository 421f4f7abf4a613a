/*
 * Masks the secrets through RemoteText before a text is stored.
 */
#include "ServerWords.h"

#include "RemoteText.h"

namespace Pelk {

ServerWords::ServerWords(const QString &text, const QStringList &secrets) : m_text(RemoteText::redacted(text, secrets)) {}

std::optional<ServerWords> ServerWords::summary(QByteArrayView body, const QStringList &secrets, qsizetype most)
{
    const std::optional<QString> summarised = RemoteText::redactedSummary(body, secrets, most);
    if (!summarised)
        return std::nullopt;
    // Set directly, since the summary is already masked; the public constructor would mask it
    // again.
    ServerWords words;
    words.m_text = *summarised;
    return words;
}

} // namespace Pelk
