/*
 * Converts permission bits between a mode number, flags and text.
 */
#include "PosixPermissions.h"

#include <QHashFunctions>

namespace Pelk {

QString PermSet::symbolic() const
{
    QString text(3, QLatin1Char('-'));
    if (read)
        text[0] = QLatin1Char('r');
    if (write)
        text[1] = QLatin1Char('w');
    if (execute)
        text[2] = QLatin1Char('x');
    return text;
}

size_t qHash(const PermSet &set, size_t seed)
{
    return qHashMulti(seed, set.read, set.write, set.execute);
}

PosixPermissions PosixPermissions::parseMode(quint16 mode)
{
    // For 0754 the shifts give 7, 5 and 4; masking with 7 drops the type and special bits above
    // the nine.
    return {PermSet::from(quint8((mode >> 6) & 7)), PermSet::from(quint8((mode >> 3) & 7)),
            PermSet::from(quint8(mode & 7))};
}

QString PosixPermissions::octal() const
{
    // The zero padding keeps an empty owner class visible: mode 044 prints as "044", not "44".
    return QString::asprintf("%03o", unsigned(mode()));
}

size_t qHash(const PosixPermissions &permissions, size_t seed)
{
    return qHashMulti(seed, permissions.owner, permissions.group, permissions.others);
}

} // namespace Pelk
