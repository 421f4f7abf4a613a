#pragma once

#include "SFTPError.h"

#include <QString>

namespace Pelk {

// Turns the error text of a failed sftp or ssh run into the SFTPError to raise, by the
// messages OpenSSH prints; the exit status decides nothing.
namespace SFTPErrorClassifier {

SFTPError classify(const QString &command, qint32 exitCode, const QString &stderrText);


} // namespace SFTPErrorClassifier

} // namespace Pelk
