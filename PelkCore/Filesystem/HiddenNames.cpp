/*
 * Reads and edits a folder's list of hidden names, one to a line, and carries an item's mark along
 * when its path changes. Names are handled as file-system bytes and must match a line exactly. All
 * reading goes through readFile(); an edit works on the bytes it returned and then replaces the
 * whole file. read() turns a failure into an empty set, while setListed() and carry() let it
 * throw, so a list that could not be read is not overwritten as if it were empty. followMove()
 * runs carry() and logs its errors.
 */
#include "HiddenNames.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Platform/Logging.h"
#include "Platform/UniqueFd.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pelk::HiddenNames {

namespace {

// The file's bytes; nothing when it is absent. Throws when something else stands there.
std::optional<QByteArray> readFile(int dirFd, const QString &displayPath)
{
    struct stat st;
    // Links are followed, so a link whose target is gone counts as an absent list.
    if (::fstatat(dirFd, fileName, &st, 0) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
    }
    // Checked before opening, so that a pipe or device found under this name is refused without
    // being opened.
    if (!S_ISREG(st.st_mode) || st.st_size > maximumFileSize)
        throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
    // The file may have been replaced since the check: O_NONBLOCK keeps the open from hanging on a
    // pipe, and the fstat() that follows examines what was really opened.
    const UniqueFd fd(::openat(dirFd, fileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
    if (!S_ISREG(st.st_mode))
        throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileSystemError::fromErrno(displayPath, FileSystemError::Operation::Read);
        if (n == 0)
            return data;
        // The limit is applied again to the bytes read, as the file can grow after its size was
        // taken. Exactly maximumFileSize bytes still pass.
        if (data.size() + n > maximumFileSize)
            throw FileSystemError(EINVAL, displayPath, FileSystemError::Operation::Read);
        data.append(buffer, n);
    }
}

// Blank lines are skipped and a last line without a newline counts: "a\n\nb" gives a and b.
// Nothing is trimmed, so a trailing blank or carriage return is part of the name.
QSet<QByteArray> namesIn(const QByteArray &data)
{
    QSet<QByteArray> names;
    for (const QByteArray &line : data.split('\n')) {
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

struct ItemPlace
{
    QString folder;
    QByteArray name;
};

ItemPlace placeOf(const QString &itemPath)
{
    QString clean = QDir::cleanPath(itemPath);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a" and "b", "/x" gives "/" and "x", and "/" gives an empty name, which the
    // callers that write refuse or skip.
    return {slash <= 0 ? QStringLiteral("/") : clean.left(slash), FileNameCodec::encode(clean.mid(slash + 1))};
}

// A name with a newline would read back as two lines, and the list does not carry a mark for
// itself.
bool isListable(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('\n') && name != "." && name != ".." && name != fileName;
}

QString listPathIn(const QString &folder)
{
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QString::fromLatin1(fileName);
}

// The list without the lines that are exactly one of the names; each other line keeps its own
// ending, every other byte stays.
QByteArray without(const QByteArray &list, const QByteArray &first, const QByteArray &second = {})
{
    QByteArray kept;
    qsizetype at = 0;
    while (at < list.size()) {
        // For "a\nb\nc" without b, the lines start at 0, 2 and 4. The last has no newline, so it
        // ends at the size, 5, and the result is "a\nc".
        const qsizetype end = list.indexOf('\n', at);
        const qsizetype next = end < 0 ? list.size() : end + 1;
        const QByteArrayView line(list.constData() + at, (end < 0 ? list.size() : end) - at);
        // An empty second means there is none; compared as a name, it would match the blank lines
        // and remove them.
        if (line != QByteArrayView(first) && (second.isEmpty() || line != QByteArrayView(second)))
            kept.append(list.constData() + at, next - at);
        at = next;
    }
    return kept;
}

QByteArray with(QByteArray list, const QByteArray &name)
{
    // Without this, adding b to a list that ends in an unfinished "a" would make the single line
    // "ab". Duplicates are not checked here: carry() adds only a name that is absent or was just
    // taken out.
    if (!list.isEmpty() && !list.endsWith('\n'))
        list.append('\n');
    return list.append(name).append('\n');
}

// A folder's list as read once: the descriptor stays open so that sameFolder() can compare
// folders, and bytes is empty when there is no list file.
struct OpenList
{
    UniqueFd folder;
    QString path;
    QByteArray bytes;
};

OpenList openList(const QString &folder)
{
    OpenList list{UniqueFd(::open(FileNameCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                  listPathIn(folder), {}};
    if (!list.folder.isValid())
        throw FileSystemError::fromErrno(folder, FileSystemError::Operation::List);
    list.bytes = readFile(list.folder.get(), list.path).value_or(QByteArray());
    return list;
}

} // namespace

QSet<QByteArray> read(int dirFd)
{
    try {
        const auto data = readFile(dirFd, QString::fromLatin1(fileName));
        return data ? namesIn(*data) : QSet<QByteArray>();
    } catch (const FileSystemError &) {
        // A list that is unreadable, too large or not a regular file hides nothing; the folder can
        // still be shown.
        return {};
    }
}

bool isListed(const QString &itemPath)
{
    const ItemPlace place = placeOf(itemPath);
    const UniqueFd folder(::open(FileNameCodec::encode(place.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened answers false, the same as a name that is not listed.
    return folder.isValid() && read(folder.get()).contains(place.name);
}

void setListed(const QString &itemPath, bool listed)
{
    const ItemPlace place = placeOf(itemPath);
    if (place.name.isEmpty() || place.name.contains('\n') || place.name == "." || place.name == "..")
        throw FileSystemError(EINVAL, itemPath, FileSystemError::Operation::SetAttributes);
    const QString listPath = place.folder + (place.folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/"))
                             + QString::fromLatin1(fileName);
    const UniqueFd folder(::open(FileNameCodec::encode(place.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        throw FileSystemError::fromErrno(place.folder, FileSystemError::Operation::List);
    // An absent list is the same as an empty one, but any other failure throws before something is
    // written.
    const QByteArray before = readFile(folder.get(), listPath).value_or(QByteArray());
    QByteArray after;
    if (listed) {
        if (namesIn(before).contains(place.name))
            return;
        after = before;
        if (!after.isEmpty() && !after.endsWith('\n'))
            after.append('\n');
        after.append(place.name).append('\n');
    } else {
        // Each line keeps its own ending; only lines that are exactly the name go.
        qsizetype at = 0;
        while (at < before.size()) {
            const qsizetype end = before.indexOf('\n', at);
            const qsizetype next = end < 0 ? before.size() : end + 1;
            const QByteArrayView line(before.constData() + at, (end < 0 ? before.size() : end) - at);
            if (line != QByteArrayView(place.name))
                after.append(before.constData() + at, next - at);
            at = next;
        }
        // Nothing matched, so nothing is written; unlisting a name in a folder that has no list
        // does not create one.
        if (after == before)
            return;
    }
    FileOps::writeFileAtomically(listPath, after);
}

// Compares device and inode rather than paths, since two different paths can lead to one folder.
// If either fstat() fails, the folders count as different.
bool sameFolder(const OpenList &a, const OpenList &b)
{
    struct stat first;
    struct stat second;
    return ::fstat(a.folder.get(), &first) == 0 && ::fstat(b.folder.get(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Afterwards the new name is listed exactly when the old one was. Both lists are read before
// either is written, so a read failure leaves both untouched.
void carry(const QString &fromPath, const QString &toPath)
{
    const ItemPlace from = placeOf(fromPath);
    const ItemPlace to = placeOf(toPath);
    if (!isListable(from.name) || !isListable(to.name))
        return;
    const OpenList source = openList(from.folder);
    const OpenList target = openList(to.folder);
    const bool hidden = namesIn(source.bytes).contains(from.name);
    // A line already there for the new name was not brought by this item; it is dropped when the
    // item comes unhidden.
    const bool listedThere = namesIn(target.bytes).contains(to.name);
    if (sameFolder(source, target)) {
        // One list: the old line leaves and the new one comes in the same rewrite.
        if (from.name == to.name || (!hidden && !listedThere))
            return;
        // Both names are taken out first, so the new one ends up listed once or not at all. With
        // "a\nb\n" and a renamed to b, nothing is left, and b is then added back as "b\n".
        const QByteArray kept = without(source.bytes, from.name, to.name);
        FileOps::writeFileAtomically(source.path, hidden ? with(kept, to.name) : kept);
        return;
    }
    // The new place first: a failure there leaves the old line, which hides nothing new.
    if (hidden && !listedThere)
        FileOps::writeFileAtomically(target.path, with(target.bytes, to.name));
    else if (!hidden && listedThere)
        FileOps::writeFileAtomically(target.path, without(target.bytes, to.name));
    // Still the list as read at the start, which is valid because the write above went to a
    // different folder's list.
    if (hidden)
        FileOps::writeFileAtomically(source.path, without(source.bytes, from.name));
}

// A failure ends in a warning and is not passed on: the caller's move is not reported as failed
// because of a mark.
void followMove(const QString &fromPath, const QString &toPath) noexcept
{
    try {
        carry(fromPath, toPath);
    } catch (const PelkError &error) {
        qCWarning(lcFs) << "the hidden mark did not follow" << fromPath << "to" << toPath << error.message();
    } catch (const std::exception &error) {
        qCWarning(lcFs) << "the hidden mark did not follow" << fromPath << "to" << toPath << error.what();
    }
}

} // namespace Pelk::HiddenNames
