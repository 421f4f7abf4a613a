#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

namespace Pelk {

// The long listing of the "ls -l" family, as sftp prints it and FTP servers answer LIST: a
// mode of ten characters, then link count, owner, group, size, month, day, time or year and
// the name, separated by blanks (spaces and tabs). SFTP's and FTP's listings read it here.
namespace UnixListing {

// One line of a long listing. It keeps the line's text and where its fields lie in it, so
// that reading a listing of many entries makes one new string per entry (its name).
struct Line
{
    QString text; // the line as listed
    qint64 size = 0;
    QString name; // a link's target cut off
    bool isDirectory = false;
    bool isSymlink = false;

    // The ten characters of the mode.
    QStringView mode() const { return QStringView(text).left(10); }
    // Field `index` after the mode: 0 links, 1 owner, 2 group, 3 size, 4 month, 5 day, 6 time
    // or year.
    QStringView field(int index) const { return QStringView(text).sliced(starts[index], lengths[index]); }

    std::array<quint32, 7> starts{};  // a listing's line is never 4 GiB long (tools' output is capped)
    std::array<quint32, 7> lengths{};
};

// "." or "..": a listing's names for the folder itself and its parent, never entries.
bool isDotName(QStringView name);
// Whether the ten characters are a file mode: a type of "-dlcbps", then nine of "rwx-sStT".
bool isPermissionString(QStringView text);
// The runs of characters that are not blanks.
QStringList fields(QStringView text);
// One line; none when it is no entry (a total, an echoed command, a blank line, fewer than
// eight fields after the mode, a size that is not a decimal number, an empty name).
std::optional<Line> read(QStringView line);
// The same; the line's text is the string itself, shared rather than copied.
std::optional<Line> read(const QString &line);

// The lines of a tool's output: cut at line feeds only (a carriage return right before one
// belongs to the line's end; any other is part of a name), the empty piece after the last
// line feed left out.
QStringList lines(QStringView output);
// The same lines as views into `output`.
QList<QStringView> lineViews(QStringView output);

// A long listing read against a names-only listing of the same folder ("ls -1a", NLST): a
// name with a line break shows in both as several lines, and only the two together tell a
// real entry from a piece of a name. A long line that the names-only listing holds whole is a
// piece of a longer name (even one made to look like an entry); any other long line is an
// entry when it reads and its name is a line of the names-only listing. An entry followed by
// such a piece has a name that goes on past its line and is dropped, as is an entry whose name
// `readable` refuses (a name the tool could print only ambiguously). "." and ".." are neither;
// other lines (a total, an entry made or removed between the two listings) are passed over.
// Nothing else is ever offered: no row can stand for another item than the one it names.
struct Checked
{
    QList<Line> entries; // in the long listing's order
    int dropped = 0;     // lines that read as entries but were left out
};
Checked crossChecked(const QList<QStringView> &longLines, const QList<QStringView> &names,
                     const std::function<bool(const QString &name)> &readable);
// The same for a long listing read line by line as it arrived: each line with what it read as,
// against the names (views into texts the caller keeps). Every name is taken as readable: such
// a listing's names are read as their bytes (FTP's), so none can stand for another.
struct ReadLine
{
    QString text;
    std::optional<Line> line; // UnixListing::read(text)
};
Checked crossChecked(const QList<ReadLine> &longLines, const QSet<QStringView> &names);
Checked crossChecked(const QStringList &longLines, const QStringList &names,
                     const std::function<bool(const QString &name)> &readable);

} // namespace UnixListing

} // namespace Pelk
