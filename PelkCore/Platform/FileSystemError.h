#pragma once

#include "PelkError.h"

#include <QString>
#include <QStringList>

namespace Pelk {

// A failure of the operating system's file services: which operation, on which path, and the
// errno it gave. message() is the platform sentence shown to the user, in the form the rest
// of the application shows unchanged (for example "The file “notes.txt” couldn’t be opened
// because there is no such file.").
class FileSystemError : public PelkError
{
public:
    enum class Operation { Read, Write, Create, Open, List, Stat, Move, Copy, Remove, Link, SetAttributes };

    FileSystemError(int code, QString path, Operation operation);

    // Builds the error from the current errno.
    static FileSystemError fromErrno(const QString &path, Operation operation);

    // The same error, its sentence naming a path that lies inside item (the one the user
    // chose) by its path below it ("c/f", where a/f and b/f may be too), not its last name.
    FileSystemError shownBelow(const QString &item) const;

    int code() const { return m_code; }
    const QString &path() const { return m_path; }
    Operation operation() const { return m_operation; }

    QString message() const override;

private:
    int m_code;
    QString m_path;
    Operation m_operation;
    QString m_item;
};

// A file that changed while it was being copied (it grew, shrank or was written): its copy
// would match neither what it was nor what it is, so it is never kept. message() names the
// item that changed ("“big.bin” couldn’t be copied because it changed during the copy."), by
// its path below item when it lies inside the one the user chose.
class SourceChangedError : public PelkError
{
public:
    explicit SourceChangedError(QString path, FileSystemError::Operation operation = FileSystemError::Operation::Copy,
                                QString item = {});

    const QString &path() const { return m_path; }
    FileSystemError::Operation operation() const { return m_operation; }

    QString message() const override;

private:
    QString m_path;
    FileSystemError::Operation m_operation;
    QString m_item;
};

// An item of a move's source that stayed where it was, and why.
struct KeptItem
{
    enum class Why {
        changed,           // changed, saved anew or added after the copy read it
        attributesNotKept, // its copy could not take its tags and comments
        notRemoved,        // its removal failed (code)
    };
    QString path; // below the source, "" for the source itself, in FileNameCodec's form
    Why why = Why::changed;
    int code = 0;

    bool operator==(const KeptItem &other) const = default;
    // Why a removal failed, in a few words ("permission denied").
    QString removalFailure() const;
};

// A move across volumes that left part of its source where it was: the items that were
// changed, saved anew or added after the copy read them, so that removing them would have lost
// what the copy lacks, those whose copies lack their tags, and those that could not be
// removed. Everything else was moved. message() names the source ("“notes.txt” wasn’t moved
// because it changed after it was copied; it stays where it was.").
class SourceKeptError : public PelkError
{
public:
    SourceKeptError(QString path, QList<KeptItem> kept);

    const QString &path() const { return m_path; }
    // The kept items' paths.
    QStringList kept() const;
    const QList<KeptItem> &items() const { return m_kept; }

    QString message() const override;

    // The sentence of a move of the item named name that kept these ("“Photos” was moved
    // except for 1 item that couldn’t be removed: “c/f” (permission denied)."), naming the
    // first few of each kind by their paths below it, in the order given.
    static QString sentence(const QString &name, const QList<KeptItem> &kept);

private:
    QString m_path;
    QList<KeptItem> m_kept;
};

// A local file service was handed a URL that is not a file: URL (a remote tab's pelk-* URL,
// for instance). Nothing is done with it.
class NotLocalFileError : public PelkError
{
public:
    explicit NotLocalFileError(QString urlText);
    const QString &urlText() const { return m_urlText; }

private:
    QString m_urlText;
};

} // namespace Pelk
