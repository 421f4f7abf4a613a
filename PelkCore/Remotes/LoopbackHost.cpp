/*
 * Decides from the text alone, by comparing or parsing it; no name is looked up.
 */
#include "LoopbackHost.h"

#include <QHostAddress>

namespace Pelk {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace Pelk
