#include "UnixListing.h"

#include "RemoteText.h"

#include <QSet>

namespace Pelk::UnixListing {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

bool isPermissionString(QStringView text)
{
    static const QLatin1String types("-dlcbps");
    static const QLatin1String modes("rwx-sStT");
    if (text.size() != 10 || !types.contains(text.at(0)))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (!modes.contains(text.at(i)))
            return false;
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

std::optional<QString> nameAfterMetadata(QStringView rest)
{
    int runs = 0;
    bool inRun = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (!isBlank(rest.at(i))) {
            if (!inRun)
                ++runs;
            inRun = true;
            continue;
        }
        if (inRun && runs == 7)
            return rest.sliced(i + 1).toString();
        inRun = false;
    }
    return std::nullopt;
}

std::optional<Line> read(const QString &text)
{
    if (text.size() < 10 || !isPermissionString(QStringView(text).left(10)))
        return std::nullopt;
    QStringView rest = QStringView(text).sliced(10);
    while (!rest.isEmpty() && isBlank(rest.front()))
        rest = rest.sliced(1);
    Line line;
    line.mode = text.left(10);
    line.fields = fields(rest);
    if (line.fields.size() < 8)
        return std::nullopt;
    const std::optional<qint64> size = RemoteText::decimal(line.fields.at(3));
    std::optional<QString> name = nameAfterMetadata(rest);
    if (!size || !name || name->isEmpty())
        return std::nullopt;
    line.size = *size;
    const qsizetype arrow = name->indexOf(QLatin1String(" -> "));
    if (line.mode.at(0) == QLatin1Char('l') && arrow >= 0) {
        name->truncate(arrow);
        line.isSymlink = true;
    }
    line.name = *name;
    line.isDirectory = line.mode.at(0) == QLatin1Char('d');
    return line;
}

QStringList lines(QStringView output)
{
    QStringList result;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = output.size();
        QStringView line = output.sliced(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        result.append(line.toString());
        start = end + 1;
    }
    return result;
}

Checked crossChecked(const QStringList &longLines, const QStringList &names,
                     const std::function<bool(const QString &name)> &readable)
{
    const QSet<QString> known(names.cbegin(), names.cend());
    Checked checked;
    // The last entry read, kept until the next line shows that its name ended with its line.
    qsizetype pending = -1;
    QList<Line> read;
    for (const QString &text : longLines) {
        std::optional<Line> line = UnixListing::read(text);
        if (line && isDotName(line->name))
            continue;
        // A line the names-only listing also holds whole is a piece of a longer name.
        const bool continuation = known.contains(text);
        const bool entry = line && !continuation && known.contains(line->name);
        if (pending >= 0 && (entry || continuation)) {
            if (entry)
                checked.entries.append(read.at(pending));
            else
                ++checked.dropped;
            pending = -1;
        }
        if (entry && readable(line->name)) {
            read.append(std::move(*line));
            pending = read.size() - 1;
        } else if (line) {
            ++checked.dropped;
        }
    }
    if (pending >= 0)
        checked.entries.append(read.at(pending));
    return checked;
}

} // namespace Pelk::UnixListing
