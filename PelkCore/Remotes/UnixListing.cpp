#include "UnixListing.h"

#include "RemoteText.h"

#include <QSet>

namespace Pelk::UnixListing {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

bool isDotName(QStringView name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

bool isPermissionString(QStringView text)
{
    if (text.size() != 10)
        return false;
    switch (text.at(0).unicode()) {
    case '-': case 'd': case 'l': case 'c': case 'b': case 'p': case 's':
        break;
    default:
        return false;
    }
    for (qsizetype i = 1; i < 10; ++i) {
        switch (text.at(i).unicode()) {
        case 'r': case 'w': case 'x': case '-': case 's': case 'S': case 't': case 'T':
            break;
        default:
            return false;
        }
    }
    return true;
}

QStringList fields(QStringView text)
{
    QStringList result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text.at(i));
        if (!blank && start < 0) {
            start = i;
        } else if (blank && start >= 0) {
            result.append(text.sliced(start, i - start).toString());
            start = -1;
        }
    }
    return result;
}

namespace {

// `shared`: the text as a string already made, which the line then shares instead of copying.
std::optional<Line> readLine(QStringView text, const QString *shared)
{
    if (text.size() < 10 || !isPermissionString(text.left(10)))
        return std::nullopt;
    Line line;
    // The seven fields after the mode, each ended by a blank; the name begins after the one
    // blank that ends the seventh.
    qsizetype at = 10;
    for (int index = 0; index < 7; ++index) {
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !isBlank(text.at(at)))
            ++at;
        if (at == start || at == text.size())
            return std::nullopt; // fewer than eight fields
        line.starts[index] = quint32(start);
        line.lengths[index] = quint32(at - start);
    }
    const qsizetype nameStart = at + 1;
    if (nameStart >= text.size())
        return std::nullopt;
    // The name must hold something but blanks: eight fields in all.
    bool named = false;
    for (qsizetype i = nameStart; i < text.size() && !named; ++i)
        named = !isBlank(text.at(i));
    if (!named)
        return std::nullopt;
    const std::optional<qint64> size = RemoteText::decimal(text.sliced(line.starts[3], line.lengths[3]));
    if (!size)
        return std::nullopt;
    line.text = shared ? *shared : text.toString();
    line.size = *size;
    QStringView name = text.sliced(nameStart);
    if (text.at(0) == QLatin1Char('l')) {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            name.truncate(arrow);
            line.isSymlink = true;
        }
    }
    line.name = name.toString();
    line.isDirectory = text.at(0) == QLatin1Char('d');
    return line;
}

} // namespace

std::optional<Line> read(QStringView text)
{
    return readLine(text, nullptr);
}

std::optional<Line> read(const QString &text)
{
    return readLine(text, &text);
}

QList<QStringView> lineViews(QStringView output)
{
    QList<QStringView> result;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = output.size();
        QStringView line = output.sliced(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        result.append(line);
        start = end + 1;
    }
    return result;
}

QStringList lines(QStringView output)
{
    QStringList result;
    for (QStringView line : lineViews(output))
        result.append(line.toString());
    return result;
}

namespace {

// The one walk of a long listing against the names: `lineAt(i)` is what line i reads as,
// `known(text)` whether a text is a line of the names-only listing.
template<typename TextAt, typename LineAt, typename Known>
Checked check(qsizetype count, TextAt textAt, LineAt lineAt, Known known,
              const std::function<bool(const QString &name)> &readable)
{
    Checked checked;
    checked.entries.reserve(count);
    // The last entry read, kept until the next line shows that its name ended with its line.
    std::optional<Line> pending;
    for (qsizetype i = 0; i < count; ++i) {
        std::optional<Line> line = lineAt(i);
        if (line && isDotName(line->name))
            continue;
        // A line the names-only listing also holds whole is a piece of a longer name.
        const bool continuation = known(textAt(i));
        const bool entry = line && !continuation && known(QStringView(line->name));
        if (pending && (entry || continuation)) {
            if (entry)
                checked.entries.append(std::move(*pending));
            else
                ++checked.dropped;
            pending.reset();
        }
        if (entry && readable(line->name))
            pending = std::move(line);
        else if (line)
            ++checked.dropped;
    }
    if (pending)
        checked.entries.append(std::move(*pending));
    return checked;
}

} // namespace

Checked crossChecked(const QList<QStringView> &longLines, const QList<QStringView> &names,
                     const std::function<bool(const QString &name)> &readable)
{
    QSet<QStringView> known;
    known.reserve(names.size());
    for (QStringView name : names)
        known.insert(name);
    return check(
        longLines.size(), [&](qsizetype i) { return longLines.at(i); },
        [&](qsizetype i) { return UnixListing::read(longLines.at(i)); },
        [&](QStringView text) { return known.contains(text); }, readable);
}

Checked crossChecked(const QList<ReadLine> &longLines, const QSet<QStringView> &names)
{
    const std::function<bool(const QString &name)> everyName = [](const QString &) { return true; };
    return check(
        longLines.size(), [&](qsizetype i) { return QStringView(longLines.at(i).text); },
        [&](qsizetype i) { return longLines.at(i).line; },
        [&](QStringView text) { return names.contains(text); }, everyName);
}

Checked crossChecked(const QStringList &longLines, const QStringList &names,
                     const std::function<bool(const QString &name)> &readable)
{
    return crossChecked(QList<QStringView>(longLines.cbegin(), longLines.cend()),
                        QList<QStringView>(names.cbegin(), names.cend()), readable);
}

} // namespace Pelk::UnixListing
