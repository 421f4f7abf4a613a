/*
 * Cuts path text at its slashes by position alone, and measures it encoded, since the system's
 * limits count bytes, not UTF-16 units.
 */
#include "PathNames.h"

#include "FileNameCodec.h"

#include <climits>

namespace Pelk::PathNames {

QString withoutTrailingSlashes(const QString &path)
{
    qsizetype end = path.size();
    // Stopping at one character turns "//" into "/".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

QString lastComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    const QString last = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? trimmed : last;
}

bool fitsSystemLimits(QStringView path)
{
    // Each UTF-16 unit takes at least one byte: a text this long is refused before it is
    // encoded.
    if (path.size() >= PATH_MAX)
        return false;
    const QByteArray bytes = FileNameCodec::encode(path);
    // PATH_MAX includes the terminating null byte and NAME_MAX does not, hence >= here but >
    // below.
    if (bytes.size() >= PATH_MAX)
        return false;
    qsizetype start = 0;
    // For "/ab" the components span 0 to 0 and 1 to 3; start then becomes 4, past the size of 3,
    // and the loop ends.
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('/', start);
        if (end < 0)
            end = bytes.size();
        if (end - start > NAME_MAX)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace Pelk::PathNames
