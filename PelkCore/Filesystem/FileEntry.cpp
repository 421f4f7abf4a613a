#include "FileEntry.h"

namespace Pelk {

bool operator==(const FileEntry &a, const FileEntry &b)
{
    return a.url == b.url && a.name == b.name && a.size == b.size && a.isDirectory == b.isDirectory
        && a.modifiedDate == b.modifiedDate && a.creationDate == b.creationDate
        && a.isSymbolicLink == b.isSymbolicLink && a.contentTypeIdentifier == b.contentTypeIdentifier;
}

namespace {
template<typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    // A presence marker first, so an absent value and a present one never hash alike by accident.
    if (!value)
        return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, *value);
}
} // namespace

size_t qHash(const FileEntry &entry, size_t seed)
{
    seed = qHashMulti(seed, entry.url, entry.name, entry.size, entry.isDirectory);
    seed = hashOptional(entry.modifiedDate, seed);
    seed = hashOptional(entry.creationDate, seed);
    seed = qHashMulti(seed, entry.isSymbolicLink);
    return hashOptional(entry.contentTypeIdentifier, seed);
}

} // namespace Pelk
