/*
 * Words the error for an oversized folder, with the limit grouped the English way, as 250,000.
 */
#include "RemoteListingLimitError.h"

#include <QLocale>

namespace Pelk {

RemoteListingLimitError::RemoteListingLimitError()
    : PelkError(QStringLiteral("The folder has more than %1 entries, more than a listing can hold, so it was not listed.")
                    .arg(QLocale(QLocale::English).toString(entryLimit)))
{
}

} // namespace Pelk
