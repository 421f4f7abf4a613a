#pragma once

#include "SFTPError.h"

#include <QString>

namespace Pelk {

// Turns the error text of a failed sftp or ssh run into the SFTPError to raise, by the
// messages OpenSSH prints; the exit status decides nothing.
namespace SFTPErrorClassifier {

SFTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);

// The first non-empty line of the text (lines end at a line feed, a carriage return or both);
// the whole text when it has none.
QString firstLine(const QString &text);

} // namespace SFTPErrorClassifier

} // namespace Pelk
