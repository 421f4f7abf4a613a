/*
 * Builds the sentence shown for a failed download from the error's kind and byte counts. Each
 * branch returns, so the kinds are told apart by the order of the tests, and the last sentence
 * belongs to pastFreeSpace.
 */
#include "RemoteDownloadError.h"

#include "Platform/ByteCountFormatter.h"

namespace Pelk {

QString RemoteDownloadError::message() const
{
    if (m_kind == Kind::codedBody)
        return QStringLiteral("The server sent the file compressed, which was not asked for, so the download failed.");
    const QString amount = ByteCountFormatter::format(m_bytes, ByteCountFormatter::bytesToGigabytes);
    // Needs its place before the general pastAnnouncedSize sentence, which would otherwise give
    // zero as the amount that was passed.
    if (m_kind == Kind::pastAnnouncedSize && m_bytes == 0)
        return QStringLiteral("The server announced the file as empty and then sent data, so the download was stopped.");
    if (m_kind == Kind::shortOfAnnouncedSize)
        return QStringLiteral("The server sent only %1 of the %2 it announced for the file, so the download failed.")
            .arg(ByteCountFormatter::format(m_received, ByteCountFormatter::bytesToGigabytes), amount);
    if (m_kind == Kind::pastAnnouncedSize)
        return QStringLiteral("The server sent more than the %1 it announced for the file, so the download was stopped.")
            .arg(amount);
    // Here the amount is the limit given to fail(), so the reserve is already taken off.
    return QStringLiteral("The server did not say how large the file is and sent more than the %1 the destination’s "
                          "disk can take, so the download was stopped.")
        .arg(amount);
}

} // namespace Pelk
