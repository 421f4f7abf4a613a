/*
 * Gives the inspector's date text by handing the date and one reference time to the file list's
 * shortRelative formatter.
 */
#include "InspectorDateFormatting.h"

#include "Views/FileList/FileListDateFormatting.h"

namespace Pelk::InspectorDateFormatting {

QString string(const std::optional<QDateTime> &date)
{
    return string(date, QDateTime::currentDateTime());
}

QString string(const std::optional<QDateTime> &date, const QDateTime &now)
{
    return FileListDateFormatting::shortRelative(date, now);
}

} // namespace Pelk::InspectorDateFormatting
