#include "FileSystemError.h"

#include "FileNameCodec.h"
#include "FileOpsPrivate.h"
#include "PathNames.h"

#include <cerrno>
#include <cstring>

namespace Pelk {

namespace {

// The name the sentence quotes: the last component, as the user sees it in a list.
QString displayName(const QString &path)
{
    const QString name = FileOpsPrivate::baseName(path);
    return name.isEmpty() ? PathNames::withoutTrailingSlashes(path) : name;
}

QString folderName(const QString &path)
{
    return displayName(FileOpsPrivate::parentPath(path));
}

QString quoted(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

using Op = FileSystemError::Operation;

bool isReading(Op op)
{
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
    return QStringLiteral("%1 couldn’t be used").arg(quoted(name));
}

// Sentences whose shape differs from "<subject> because <reason>.".
QString wholeSentence(int code, Op op, const QString &path)
{
    const QString name = displayName(path);
    if (op == Op::List && code == ENOENT)
        return QStringLiteral("The folder %1 doesn’t exist.").arg(quoted(name));
    if (isSaving(op) && (code == EACCES || code == EPERM))
        return QStringLiteral("You don’t have permission to save the file %1 in the folder %2.")
            .arg(quoted(name), quoted(folderName(path)));
    if (isSaving(op) && code == EEXIST)
        return QStringLiteral("The file %1 couldn’t be saved in the folder %2 because a file with the same name already exists.")
            .arg(quoted(name), quoted(folderName(path)));
    return {};
}

QString permissionReason(Op op)
{
    if (isReading(op) || op == Op::List)
        return QStringLiteral("you don’t have permission to view it");
    if (op == Op::SetAttributes)
        return QStringLiteral("you don’t have permission to change them");
    return QStringLiteral("you don’t have permission to access it");
}

QString invalidReason(Op op)
{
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
        if (isSaving(op))
            return QStringLiteral("the folder it goes in doesn’t exist");
        return QStringLiteral("there is no such file");
    case EACCES:
    case EPERM:
        return permissionReason(op);
    case EEXIST:
        return QStringLiteral("an item with the same name already exists");
    case ENOTEMPTY:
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
    return FileSystemError(errno, path, operation);
}

QString FileSystemError::message() const
{
    // A path that is not UTF-8 is named as the folder listing shows it.
    const QString shown = FileNameCodec::display(m_path);
    const QString whole = wholeSentence(m_code, m_operation, shown);
    if (!whole.isEmpty())
        return whole;
    const QString head = subject(m_operation, displayName(shown));
    const QString why = reason(m_code, m_operation);
    if (!why.isEmpty())
        return head + QStringLiteral(" because ") + why + QLatin1Char('.');
    // No plain explanation: keep the system's own words, so nothing is hidden.
    const char *description = ::strerrordesc_np(m_code);
    if (!description)
        return head + QLatin1Char('.');
    return head + QStringLiteral(" (") + QString::fromUtf8(description) + QStringLiteral(").");
}

SourceChangedError::SourceChangedError(QString path, FileSystemError::Operation operation)
    : m_path(std::move(path)), m_operation(operation)
{
}

QString SourceChangedError::message() const
{
    const QString name = quoted(displayName(FileNameCodec::display(m_path)));
    if (m_operation == Op::Move)
        return QStringLiteral("%1 couldn’t be moved because it changed during the move.").arg(name);
    return QStringLiteral("%1 couldn’t be copied because it changed during the copy.").arg(name);
}

SourceKeptError::SourceKeptError(QString path, QStringList kept) : m_path(std::move(path)), m_kept(std::move(kept)) {}

QString SourceKeptError::message() const
{
    const QString name = quoted(displayName(FileNameCodec::display(m_path)));
    if (m_kept.contains(QString()))
        return QStringLiteral("%1 wasn’t moved because it changed after it was copied; it stays where it was.").arg(name);
    return QStringLiteral("Some items in %1 weren’t moved because they changed after they were copied; they stay where they were.")
        .arg(name);
}

NotLocalFileError::NotLocalFileError(QString urlText) : m_urlText(std::move(urlText))
{
    if (m_urlText.isEmpty())
        m_message = QStringLiteral("An empty address isn’t a file on this computer.");
    else
        m_message = QStringLiteral("The address %1 isn’t a file on this computer.").arg(quoted(m_urlText));
}

} // namespace Pelk
