#pragma once

#include <QString>

namespace Pelk::ConfigText {

// The whole text of one of the user's configuration files (SSH, AWS), read as UTF-8. A file
// that is missing, not a regular file, larger than 4 MiB or not valid UTF-8 counts as empty
// text. Never blocks on a FIFO or device; runs off the main thread.
QString read(const QString &path);

// The most a configuration file may weigh to be read at all.
constexpr qint64 maxBytes = qint64(4) << 20;
// Whether the regular file at path is larger than maxBytes (so read() gives it as empty).
bool isTooLarge(const QString &path);
// The sentence a discovery shows for such a file: its path (the home folder as "~"), why it
// was passed over and what that means.
QString tooLargeSentence(const QString &path, const QString &what);

// Lines as cut at CR LF, LF and a lone CR; empty lines are kept.
QStringList lines(const QString &text);

} // namespace Pelk::ConfigText
