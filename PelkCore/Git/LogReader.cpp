#include "LogReader.h"

#include "GitParsers.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <array>

namespace Pelk {

namespace {

constexpr char recordEnd = '\x1E';
constexpr char fieldEnd = '\x1F';

QDateTime referenceDate()
{
    return QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
}

// Any other form of the internet date-and-time git's strict ISO date may take.
std::optional<QDateTime> readIsoDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The number of `count` digits at `at`, or -1.
int digits(QByteArrayView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text.at(at + i);
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// What git prints for %aI, "2024-03-02T23:30:00-08:00" or "...Z", read without a parser of
// the general form; anything else goes the general way.
QDateTime authorDate(QByteArrayView text)
{
    const bool utc = text.size() == 20 && text.at(19) == 'Z';
    const bool offset = text.size() == 25 && (text.at(19) == '+' || text.at(19) == '-') && text.at(22) == ':';
    if ((utc || offset) && text.at(4) == '-' && text.at(7) == '-' && text.at(10) == 'T' && text.at(13) == ':' && text.at(16) == ':') {
        const QDate day(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
        const int hours = offset ? digits(text, 20, 2) : 0;
        const int minutes = offset ? digits(text, 23, 2) : 0;
        if (day.isValid() && time.isValid() && hours >= 0 && minutes >= 0 && hours < 15 && minutes < 60) {
            const int seconds = (text.at(19) == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
            return utc ? QDateTime(day, time, Qt::UTC) : QDateTime(day, time, Qt::OffsetFromUTC, seconds);
        }
    }
    return readIsoDate(QString::fromUtf8(text)).value_or(referenceDate());
}

QString withoutSpaceAtEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

void LogReader::add(QByteArrayView piece)
{
    // The record begun in an earlier piece ends first; the records whole in this piece are
    // read where they lie, and what begins after the last end waits for the next piece.
    qsizetype start = 0;
    if (!m_pending.isEmpty()) {
        const qsizetype end = piece.indexOf(recordEnd);
        if (end < 0) {
            m_pending.append(piece);
            return;
        }
        m_pending.append(piece.first(end));
        take(m_pending);
        m_pending.truncate(0);
        start = end + 1;
    }
    for (qsizetype end = piece.indexOf(recordEnd, start); end >= 0; end = piece.indexOf(recordEnd, start)) {
        take(piece.sliced(start, end - start));
        start = end + 1;
    }
    m_pending.append(piece.sliced(start));
}

QList<GitCommit> LogReader::finish()
{
    take(m_pending);
    m_pending.clear();
    return std::exchange(m_commits, {});
}

QList<GitCommit> LogReader::parse(QByteArrayView output)
{
    LogReader reader;
    reader.add(output);
    return reader.finish();
}

void LogReader::take(QByteArrayView record)
{
    // The first five fields; `ended`: the record's last field is among them.
    std::array<QByteArrayView, 5> fields;
    qsizetype count = 0;
    bool ended = false;
    for (qsizetype from = 0; count < qsizetype(fields.size());) {
        const qsizetype end = record.indexOf(fieldEnd, from);
        ended = end < 0;
        fields[count++] = ended ? record.sliced(from) : record.sliced(from, end - from);
        if (ended)
            break;
        from = end + 1;
    }
    if (count < 4)
        return;
    // Records are apart by a line feed, and git ends a body with one: the record is read
    // without the spaces around it.
    const auto text = [&](qsizetype i) {
        QString decoded = QString::fromUtf8(fields[i]);
        if (i == 0) {
            qsizetype start = 0;
            while (start < decoded.size() && decoded.at(start).isSpace())
                ++start;
            decoded.remove(0, start);
        }
        return ended && i == count - 1 ? withoutSpaceAtEnd(std::move(decoded)) : decoded;
    };
    GitCommit commit;
    commit.sha = text(0);
    commit.author = text(1);
    commit.date = authorDate(fields[2]);
    commit.subject = GitParsers::shownPart(text(3), GitParsers::maxSubjectLength);
    if (count > 4) {
        const QString body = text(4);
        if (!body.isEmpty())
            commit.body = GitParsers::shownPart(body, GitParsers::maxMessageLength);
    }
    m_commits.append(std::move(commit));
}

} // namespace Pelk
