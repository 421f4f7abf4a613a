#pragma once

#include "Archives/ArchiveFormat.h"

#include <QString>
#include <QUrl>

#include <exception>

namespace Pelk {

// How the archive sheet names and words what it writes.
namespace ArchiveNaming {

// "zip" or "tar.gz" (empty for formats the sheet cannot write).
QString extension(ArchiveFormat format);

// The first free "<name>.<ext>", "<name> 2.<ext>", "<name> 3.<ext>", ... in folder: anything
// standing at a path (a folder, a link) takes it. Blocks on the disk.
QUrl freeArchiveURL(const QUrl &folder, const QString &name, ArchiveFormat format);

// The sentence for a failed creation: the fixed refusal of encryption, a platform sentence
// for file-system failures, and a plain sentence naming the archive's own fault otherwise.
QString failureMessage(std::exception_ptr error);

// Whether a creation failed only because its destination was taken meanwhile (EEXIST).
bool isDestinationTaken(std::exception_ptr error);

} // namespace ArchiveNaming

} // namespace Pelk
