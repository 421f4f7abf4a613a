#pragma once

#include "Remotes/RemoteTransferProgress.h"

#include <QString>

#include <optional>

namespace Pelk {

// Reads sftp's progress meter: a name, a percentage, the amount so far, the rate and the time
// left, separated by blanks. Nothing here throws; text that does not read gives nothing.
namespace SFTPProgressParser {

// One progress line of the transfer of `remotePath`.
std::optional<RemoteTransferProgress> parse(const QString &line, const QString &remotePath);

// A byte count as the meter prints it: "1.5KB", "12MB", "5B" (any case; powers of 1024), or a
// plain decimal integer. Values that do not fit 64 bits give nothing.
std::optional<qint64> parseSize(const QString &text);

} // namespace SFTPProgressParser

} // namespace Pelk
