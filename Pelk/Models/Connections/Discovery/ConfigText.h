#pragma once

#include <QString>

namespace Pelk::ConfigText {

// The whole text of one of the user's configuration files (SSH, AWS), read as UTF-8. A file
// that is missing, not a regular file, larger than 4 MiB or not valid UTF-8 counts as empty
// text. Never blocks on a FIFO or device; runs off the main thread.
QString read(const QString &path);

// Lines as cut at CR LF, LF and a lone CR; empty lines are kept.
QStringList lines(const QString &text);

} // namespace Pelk::ConfigText
