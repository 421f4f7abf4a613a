#pragma once

#include "Remotes/RemoteEntry.h"
#include "Remotes/UnixListing.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Pelk {

// Reads an FTP server's directory listing: the long format of the `ls -l` family (see
// UnixListing; the name is everything after the seventh field and the one blank that ends it,
// blanks at its start and end included), one entry a line, or bare names. Lines end at a line
// feed or a carriage return and line feed; a lone carriage return is part of a name. Pure:
// bad lines are skipped, nothing fails.
namespace FTPListParser {

// The long-format entries under `parent`, in listing order, without "." and "..".
QList<RemoteEntry> parse(const QString &text, const QString &parent);
// One long-format line under `parent` (used as given); none when it does not read.
std::optional<RemoteEntry> parseLine(const QString &line, const QString &parent);
// Whether any line of `text` reads in the long format ("." and ".." count as read).
bool hasLongFormatLine(QStringView text);
// Every non-empty line, as it stands, as a plain file of size 0, without "." and "..".
QList<RemoteEntry> parseNamesOnly(const QString &text, const QString &parent);

// A LIST answer read against the NLST answer of the same folder (UnixListing::crossChecked),
// so that a name with a line break never shows as an invented entry. Names are their bytes
// (FileNameCodec's form): one that is not UTF-8 is a name of its own, never taken for another.
// A LIST answer without any long-format line is read as bare names, each also a line of the
// NLST answer. `dropped` counts what was left out.
QList<RemoteEntry> parseChecked(QStringView listText, QStringView namesText, const QString &parent, int *dropped);

// The same, read as curl prints it: the LIST answer, a line of the caller's own (`endLine`,
// which no server can know), then the NLST answer. Each line is read as it arrives, so that
// little is left to do once the tool has ended, and reading stops once either answer names
// more entries than a listing may hold (RemoteListingLimitError::entryLimit): the caller then
// ends the tool. feed() on any one thread at a time; finish() once everything has come.
class ListingReader
{
public:
    explicit ListingReader(QString endLine);
    ListingReader(const ListingReader &) = delete;
    ListingReader &operator=(const ListingReader &) = delete;

    void feed(QByteArrayView bytes);
    // Either answer named more entries than a listing may hold; nothing more is read.
    bool passedLimit() const { return m_passedLimit; }
    // The entries as parseChecked gives them; none when the end line never came (the
    // listing ended early).
    std::optional<QList<RemoteEntry>> finish(const QString &parent, int *dropped);

private:
    void take(QString line);
    void takeLine(QString line);

    QString m_endLine;
    QByteArray m_partial;       // bytes of a line whose end has not come
    bool m_inNames = false;     // past the end line
    std::optional<QString> m_held; // the last LIST line, held until the next shows it was no end
    QList<UnixListing::ReadLine> m_lines;
    QStringList m_names;
    QSet<QStringView> m_known; // views of m_names
    bool m_passedLimit = false;
};

} // namespace FTPListParser

} // namespace Pelk
