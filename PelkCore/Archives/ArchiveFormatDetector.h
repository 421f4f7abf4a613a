#pragma once

#include "ArchiveFormat.h"

#include <QByteArrayView>
#include <QUrl>

#include <optional>

namespace Pelk {

// Tells an archive's format from its first bytes, else from its name. Never fails and never
// yields ArchiveFormat::unknown.
class ArchiveFormatDetector
{
public:
    ArchiveFormatDetector() = delete;

    // Reads at most the first 512 bytes of the file; an unreadable file is judged by name.
    static std::optional<ArchiveFormat> detect(const QUrl &url);
    // The format the content signature shows, or none.
    static std::optional<ArchiveFormat> detect(QByteArrayView magic);
    // The format the last path component's ending shows (case-insensitive), or none.
    static std::optional<ArchiveFormat> detectByName(const QString &fileName);
};

} // namespace Pelk
