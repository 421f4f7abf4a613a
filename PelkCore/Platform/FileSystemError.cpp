/*
 * Turns failed file operations into sentences for the user. The error objects keep the code, path
 * and operation as given, and most build their text only when message() is called. An ordinary
 * failure is first tried as a sentence of special shape, then as "<subject> because <reason>.",
 * and last with the system's own description of the code. Items that a move left in the source are
 * instead grouped by why they stayed and listed by name. Names are converted for display before
 * they are quoted, and an item set with shownBelow() makes a nested path appear relative to it.
 */
#include "FileSystemError.h"

#include "FileNameCodec.h"
#include "FileOpsPrivate.h"
#include "PathNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace Pelk {

namespace {

// The name the sentence quotes: the last component, as the user sees it in a list.
QString displayName(const QString &path)
{
    const QString name = FileOpsPrivate::baseName(path);
    // When the path has no last component to quote, the path itself stands in for it.
    return name.isEmpty() ? PathNames::withoutTrailingSlashes(path) : name;
}

// The name a sentence quotes for path: inside item (the one the user chose), its path below
// it, as "f" alone may be any of a/f, b/f and c/f; else its last component.
QString shownName(const QString &path, const QString &item)
{
    if (!item.isEmpty()) {
        const QString root = PathNames::withoutTrailingSlashes(item);
        // The slash test keeps a sibling from passing as content: with item "/d/a", "/d/a/b/f"
        // gives "b/f", while "/d/ab/f" has 'b' where the slash must be. The size test comes first,
        // so at() stays in range and the part after the slash is never empty. The item itself
        // fails it and is named by its last component.
        if (path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'))
            return path.mid(root.size() + 1);
    }
    return displayName(path);
}

QString quoted(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

using Op = FileSystemError::Operation;

bool isReading(Op op)
{
    // List is left out because its subject speaks of a folder; permissionReason() adds it where
    // the two share a wording.
    return op == Op::Read || op == Op::Open || op == Op::Stat;
}

bool isSaving(Op op)
{
    return op == Op::Write || op == Op::Create;
}

// The first half of the sentence: what could not be done to which item.
QString subject(Op op, const QString &name)
{
    switch (op) {
    case Op::Read:
    case Op::Open:
    case Op::Stat:
        return QStringLiteral("The file %1 couldn’t be opened").arg(quoted(name));
    case Op::List:
        return QStringLiteral("The folder %1 couldn’t be opened").arg(quoted(name));
    case Op::Write:
    case Op::Create:
        return QStringLiteral("The file %1 couldn’t be saved").arg(quoted(name));
    case Op::Move:
        return QStringLiteral("%1 couldn’t be moved").arg(quoted(name));
    case Op::Copy:
        return QStringLiteral("%1 couldn’t be copied").arg(quoted(name));
    case Op::Remove:
        return QStringLiteral("%1 couldn’t be removed").arg(quoted(name));
    case Op::Link:
        return QStringLiteral("%1 couldn’t be linked").arg(quoted(name));
    case Op::SetAttributes:
        return QStringLiteral("The attributes of %1 couldn’t be changed").arg(quoted(name));
    }
    // Reached only by an operation that has no case above.
    return QStringLiteral("%1 couldn’t be used").arg(quoted(name));
}

// Sentences whose shape differs from "<subject> because <reason>.".
QString wholeSentence(int code, Op op, const QString &path, const QString &item)
{
    const QString name = shownName(path, item);
    // The folder is shortened by the same rule: with item "/d/a", the path "/d/a/b/f" gives the
    // folder "b", while "/d/a/f" gives "a", since its parent is the item itself.
    const QString folder = shownName(FileOpsPrivate::parentPath(path), item);
    // Here the path is the folder itself, as when copyItem() finds the destination's folder
    // missing and throws with List.
    if (op == Op::List && code == ENOENT)
        return QStringLiteral("The folder %1 doesn’t exist.").arg(quoted(name));
    // Both names go in through one arg() call, which replaces the markers in a single pass, so a
    // file name that itself contains "%2" is left as it is. Chained calls would put the folder
    // into it.
    if (isSaving(op) && (code == EACCES || code == EPERM))
        return QStringLiteral("You don’t have permission to save the file %1 in the folder %2.").arg(quoted(name), quoted(folder));
    if (isSaving(op) && code == EEXIST)
        return QStringLiteral("The file %1 couldn’t be saved in the folder %2 because a file with the same name already exists.")
            .arg(quoted(name), quoted(folder));
    // An empty result tells message() to build the sentence from subject() and reason().
    return {};
}

QString permissionReason(Op op)
{
    // Saving never gets here, as wholeSentence() has already answered EACCES and EPERM for it.
    if (isReading(op) || op == Op::List)
        return QStringLiteral("you don’t have permission to view it");
    // "them" refers to the attributes, which are the subject of this operation's sentence.
    if (op == Op::SetAttributes)
        return QStringLiteral("you don’t have permission to change them");
    return QStringLiteral("you don’t have permission to access it");
}

QString invalidReason(Op op)
{
    // For a move or copy, EINVAL is what copyItem() reports when the destination lies within the
    // source folder.
    if (op == Op::Move || op == Op::Copy)
        return QStringLiteral("the destination is inside it");
    return QStringLiteral("the request isn’t valid for it");
}

QString unsupportedReason(Op op)
{
    if (op == Op::Copy)
        return QStringLiteral("items of this kind can’t be copied");
    return QStringLiteral("the volume doesn’t support this operation");
}

// The second half: why, in the user's terms. Empty when the error has no plain explanation.
QString reason(int code, Op op)
{
    switch (code) {
    case ENOENT:
        // A file being saved need not exist yet, so a missing path is put down to its folder.
        if (isSaving(op))
            return QStringLiteral("the folder it goes in doesn’t exist");
        return QStringLiteral("there is no such file");
    case EACCES:
    case EPERM:
        return permissionReason(op);
    case EEXIST:
        return QStringLiteral("an item with the same name already exists");
    case ENOTEMPTY:
        // Outside a removal, ENOTEMPTY comes from a rename onto a folder that holds items, so it
        // means the same to the user as EEXIST.
        if (op == Op::Remove)
            return QStringLiteral("the folder isn’t empty");
        return QStringLiteral("an item with the same name already exists");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("there isn’t enough space");
    case EROFS:
        return QStringLiteral("the volume is read only");
    case ENAMETOOLONG:
        return QStringLiteral("its name is too long");
    case EISDIR:
        return QStringLiteral("it is a folder");
    case ENOTDIR:
        if (op == Op::List)
            return QStringLiteral("it isn’t a folder");
        return QStringLiteral("a part of its path isn’t a folder");
    case ELOOP:
        return QStringLiteral("it is a symbolic link that can’t be followed here");
    case EXDEV:
        return QStringLiteral("the destination is on a different volume");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("it is in use");
    case EINVAL:
        return invalidReason(op);
    case EOPNOTSUPP:
    case ENOSYS:
        return unsupportedReason(op);
    case EIO:
        // Starts with "of" because message() puts "because" in front: "because of an input/output
        // error".
        return QStringLiteral("of an input/output error");
    case EFBIG:
        return QStringLiteral("it is too large");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("too many files are open");
    case ENOMEM:
        return QStringLiteral("there isn’t enough memory");
    case ETIMEDOUT:
        return QStringLiteral("the volume didn’t respond in time");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return QStringLiteral("its volume can’t be reached");
    case EMLINK:
        return QStringLiteral("it has too many links");
    default:
        // Empty sends message() on to the system's description of the code.
        return {};
    }
}

} // namespace

FileSystemError::FileSystemError(int code, QString path, Operation operation)
    : m_code(code), m_path(std::move(path)), m_operation(operation)
{
}

FileSystemError FileSystemError::fromErrno(const QString &path, Operation operation)
{
    // errno must still be that of the failed call, so nothing that may set it can come between
    // that call and this one.
    return FileSystemError(errno, path, operation);
}

FileSystemError FileSystemError::shownBelow(const QString &item) const
{
    // Works on a copy, so the result can be thrown directly. Only the wording changes: code, path
    // and operation stay the same.
    FileSystemError error = *this;
    error.m_item = item;
    return error;
}

QString FileSystemError::message() const
{
    // A path that is not UTF-8 is named as the folder listing shows it.
    const QString shown = FileNameCodec::display(m_path);
    // The item is converted just like the path, because shownName() compares the two as text and
    // would miss the prefix if only one had been converted.
    const QString item = FileNameCodec::display(m_item);
    const QString whole = wholeSentence(m_code, m_operation, shown, item);
    if (!whole.isEmpty())
        return whole;
    const QString head = subject(m_operation, shownName(shown, item));
    const QString why = reason(m_code, m_operation);
    if (!why.isEmpty())
        return head + QStringLiteral(" because ") + why + QLatin1Char('.');
    // No plain explanation: keep the system's own words, so nothing is hidden.
    const char *description = ::strerrordesc_np(m_code);
    // The description is null for a number the C library doesn't know, and the sentence then ends
    // after its first half. Otherwise EPIPE on a copy of "f" reads: “f” couldn’t be copied (Broken
    // pipe).
    if (!description)
        return head + QLatin1Char('.');
    return head + QStringLiteral(" (") + QString::fromUtf8(description) + QStringLiteral(").");
}

SourceChangedError::SourceChangedError(QString path, FileSystemError::Operation operation, QString item)
    : m_path(std::move(path)), m_operation(operation), m_item(std::move(item))
{
}

QString SourceChangedError::message() const
{
    const QString name = quoted(shownName(FileNameCodec::display(m_path), FileNameCodec::display(m_item)));
    // Any operation other than Move is worded as a copy.
    if (m_operation == Op::Move)
        return QStringLiteral("%1 couldn’t be moved because it changed during the move.").arg(name);
    return QStringLiteral("%1 couldn’t be copied because it changed during the copy.").arg(name);
}

QString KeptItem::removalFailure() const
{
    // These are short phrases without "because", since they go in parentheses after a name in
    // namedList() and itselfKept().
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EROFS:
        return QStringLiteral("the volume is read only");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("in use");
    case EIO:
        return QStringLiteral("input/output error");
    case ENOTEMPTY:
    case EEXIST:
        return QStringLiteral("not empty");
    default:
        break;
    }
    const char *description = ::strerrordesc_np(code);
    if (!description)
        return QStringLiteral("error %1").arg(code);
    QString text = QString::fromUtf8(description);
    // The system's text starts with a capital, which would look wrong inside a sentence: "Not a
    // directory" becomes "not a directory".
    return text.left(1).toLower() + text.mid(1);
}

SourceKeptError::SourceKeptError(QString path, QList<KeptItem> kept) : m_path(std::move(path)), m_kept(std::move(kept)) {}

QStringList SourceKeptError::kept() const
{
    QStringList paths;
    // Paths are relative to the moved source and not converted for display; an empty one stands
    // for the source itself.
    for (const KeptItem &item : m_kept)
        paths << item.path;
    return paths;
}

QString SourceKeptError::message() const
{
    const QString name = displayName(FileNameCodec::display(m_path));
    const bool allChanged = std::all_of(m_kept.cbegin(), m_kept.cend(), [](const KeptItem &item) { return item.why == KeptItem::Why::changed; });
    // An empty path means the source itself stayed, so "some items in" it would be untrue; that
    // case goes to sentence().
    if (allChanged && !kept().contains(QString()))
        return QStringLiteral("Some items in %1 weren’t moved because they changed after they were copied; they stay where they were.")
            .arg(quoted(name));
    return sentence(name, m_kept);
}

namespace {

// “a.txt”, “a.txt” and “b/c.txt”, “a.txt”, “b.txt”, “c.txt” and 2 more; the source itself by
// its own name, a removal's failure after its path.
QString namedList(const QString &name, const QList<KeptItem> &items)
{
    constexpr qsizetype namedAtMost = 3;
    QStringList names;
    for (qsizetype i = 0; i < items.size() && i < namedAtMost; ++i) {
        const KeptItem &item = items.at(i);
        // The name was converted by the caller, while the item paths are still as recorded, so
        // only those are converted here.
        QString named = quoted(item.path.isEmpty() ? name : FileNameCodec::display(item.path));
        if (item.why == KeptItem::Why::notRemoved)
            named += QStringLiteral(" (") + item.removalFailure() + QLatin1Char(')');
        names << named;
    }
    // Five items give three names "and 2 more". The arg() applies to the last literal alone, so a
    // "%1" within a file name is not touched.
    if (items.size() > namedAtMost)
        return names.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(items.size() - namedAtMost);
    if (names.size() > 1)
        return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return names.value(0);
}

// "2 items that changed after they were copied and stay where they were: “a” and “b”".
QString keptPart(const QString &name, KeptItem::Why why, const QList<KeptItem> &items)
{
    const bool one = items.size() == 1;
    const QString count = one ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(items.size());
    const QString stays = one ? QStringLiteral("stays where it was") : QStringLiteral("stay where they were");
    switch (why) {
    case KeptItem::Why::changed:
        // The names are appended after arg() has run, so that markers in them are not replaced.
        return QStringLiteral("%1 that changed after %2 copied and %3: ")
                   .arg(count, one ? QStringLiteral("it was") : QStringLiteral("they were"), stays)
            + namedList(name, items);
    case KeptItem::Why::attributesNotKept:
        return QStringLiteral("%1 whose tags, comments or other extended attributes the destination can’t hold, which %2: ").arg(count, stays)
            + namedList(name, items);
    case KeptItem::Why::notRemoved:
        return QStringLiteral("%1 that couldn’t be removed: ").arg(count) + namedList(name, items);
    }
    return {};
}

// The source alone stayed.
QString itselfKept(const QString &name, const KeptItem &item)
{
    switch (item.why) {
    case KeptItem::Why::changed:
        return QStringLiteral("%1 wasn’t moved because it changed after it was copied; it stays where it was.").arg(quoted(name));
    case KeptItem::Why::attributesNotKept:
        return QStringLiteral("%1 wasn’t moved because the destination can’t hold its tags, comments or other extended "
                              "attributes; it stays where it was, and its copy stands there without them.")
            .arg(quoted(name));
    case KeptItem::Why::notRemoved:
        return QStringLiteral("%1 wasn’t moved because it couldn’t be removed (%2); it stays where it was, and its copy "
                              "stands complete.")
            .arg(quoted(name), item.removalFailure());
    }
    return {};
}

} // namespace

QString SourceKeptError::sentence(const QString &name, const QList<KeptItem> &kept)
{
    // One kept item with a path is something inside the source, so the rest did move and the list
    // form below is right for it.
    if (kept.size() == 1 && kept.first().path.isEmpty())
        return itselfKept(name, kept.first());
    QStringList parts;
    // Sets the order of the groups in the sentence; within a group the items keep the order in
    // which they were recorded.
    for (const KeptItem::Why why : {KeptItem::Why::changed, KeptItem::Why::attributesNotKept, KeptItem::Why::notRemoved}) {
        QList<KeptItem> items;
        std::copy_if(kept.cbegin(), kept.cend(), std::back_inserter(items), [why](const KeptItem &item) { return item.why == why; });
        if (!items.isEmpty())
            parts << keptPart(name, why, items);
    }
    QString list = parts.value(0);
    // Semicolons part the groups because the lists inside them use commas. Three groups read "A;
    // B; and C", two read "A; and B".
    for (qsizetype i = 1; i < parts.size(); ++i)
        list += (i == parts.size() - 1 ? QStringLiteral("; and ") : QStringLiteral("; ")) + parts.at(i);
    return QStringLiteral("%1 was moved except for ").arg(quoted(name)) + list + QLatin1Char('.');
}

NotLocalFileError::NotLocalFileError(QString urlText) : m_urlText(std::move(urlText))
{
    // Reads the member, not the parameter, which was moved from in the initializer list.
    if (m_urlText.isEmpty())
        m_message = QStringLiteral("An empty address isn’t a file on this computer.");
    else
        m_message = QStringLiteral("The address %1 isn’t a file on this computer.").arg(quoted(m_urlText));
}

} // namespace Pelk
