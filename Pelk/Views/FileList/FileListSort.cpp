/*
 * Turns a sort order into two stored strings and back, and works out the order that follows a
 * click on a column title. Writing and reading both go through the raw values, so what store
 * writes is what the read functions recognise. The overloads that take no defaults hand the
 * standard ones to the overloads that do the work.
 */
#include "FileListSort.h"

#include "Platform/UserDefaults.h"

namespace Pelk::FileListSortSettings {

FileListSortKey readKey(const QString &stored)
{
    return fromRawValue<FileListSortKey>(stored).value_or(FileListSortKey::name);
}

FileListSortDirection readDirection(const QString &stored)
{
    return stored == rawValue(FileListSortDirection::descending) ? FileListSortDirection::descending
                                                                 : FileListSortDirection::ascending;
}

FileListSortOrder load(const UserDefaults &defaults)
{
    return {readKey(defaults.stringValue(keyDefaultsKey)), readDirection(defaults.stringValue(directionDefaultsKey))};
}

FileListSortOrder load()
{
    return load(UserDefaults::standard());
}

void store(UserDefaults &defaults, const FileListSortOrder &order)
{
    defaults.setString(keyDefaultsKey, rawValue(order.key));
    defaults.setString(directionDefaultsKey, rawValue(order.direction));
}

void store(const FileListSortOrder &order)
{
    store(UserDefaults::standard(), order);
}

FileListSortOrder afterHeaderClick(const FileListSortOrder &current, FileListSortKey clicked)
{
    if (clicked == current.key) {
        const bool wasAscending = current.direction == FileListSortDirection::ascending;
        return {clicked, wasAscending ? FileListSortDirection::descending : FileListSortDirection::ascending};
    }
    // From name ascending, a click on size gives size descending; a click back on name gives
    // ascending, whatever direction was in force.
    const bool smallestFirst = clicked == FileListSortKey::name || clicked == FileListSortKey::kind;
    return {clicked, smallestFirst ? FileListSortDirection::ascending : FileListSortDirection::descending};
}

} // namespace Pelk::FileListSortSettings
