#include "LogReader.h"

#include "GitParsers.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringDecoder>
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
            // Qt makes a zero offset UTC anyway, and only a UTC date needs no allocation.
            return utc || seconds == 0 ? QDateTime(day, time, Qt::UTC) : QDateTime(day, time, Qt::OffsetFromUTC, seconds);
        }
    }
    return readIsoDate(QString::fromUtf8(text)).value_or(referenceDate());
}

// The texts of one record's fields. They are decoded into one block of UTF-16, each ended
// by a NUL as Qt's own strings are, and each handed out as a string over its part of the
// block: one allocation per commit where each field took one. A subject or body longer than
// is shown is decoded on its own, so that its block is not kept alive by the hash.
class FieldTexts
{
public:
    static constexpr qsizetype dateField = 2;

    // `last`: the record's last field, whose spaces at its end go; -1: not among them.
    FieldTexts(const std::array<QByteArrayView, 5> &fields, qsizetype count, qsizetype last)
        : m_fields(fields)
        , m_last(last)
    {
        qsizetype room = 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (i != dateField && sharesBlock(i))
                room += fields[i].size() + 1; // a byte gives at most one UTF-16 unit
        }
        m_block = QString(room, Qt::Uninitialized);
        m_next = m_block.data();
    }

    // The field's text, without the spaces at the record's start and end, cut to what is shown.
    QString text(qsizetype i)
    {
        if (!sharesBlock(i))
            return GitParsers::shownPart(trimmed(QString::fromUtf8(m_fields[i]), i), cap(i));
        QChar *first = m_next;
        QChar *end = decodeInto(m_fields[i], first);
        if (i == 0) {
            while (first < end && first->isSpace())
                ++first;
        }
        if (i == m_last) {
            while (end > first && end[-1].isSpace())
                --end;
        }
        *end = QChar(0);
        m_next = end + 1;
        QString::DataPointer part = m_block.data_ptr(); // one reference more to the block
        part.ptr = reinterpret_cast<char16_t *>(first);
        part.size = end - first;
        return QString(std::move(part));
    }

private:
    static qsizetype cap(qsizetype i)
    {
        return i == 3 ? GitParsers::maxSubjectLength : i == 4 ? GitParsers::maxMessageLength : -1;
    }
    bool sharesBlock(qsizetype i) const { return cap(i) < 0 || m_fields[i].size() <= cap(i); }

    // Decodes `bytes` at `out` as QString::fromUtf8 would; returns the end. Nearly every field
    // is ASCII, which is widened in one pass the compiler vectorises.
    QChar *decodeInto(QByteArrayView bytes, QChar *out)
    {
        const auto *__restrict from = reinterpret_cast<const uchar *>(bytes.data());
        auto *__restrict wide = reinterpret_cast<char16_t *>(out);
        uchar seen = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            seen |= from[i];
            wide[i] = from[i];
        }
        if (seen < 0x80)
            return out + bytes.size();
        m_decoder.resetState();
        QChar *end = m_decoder.appendToBuffer(out, bytes);
        if (m_decoder.hasError()) {
            // The decoder and QString::fromUtf8 replace a cut sequence differently: read as before.
            const QString decoded = QString::fromUtf8(bytes);
            end = std::copy(decoded.cbegin(), decoded.cend(), out);
        }
        return end;
    }

    QString trimmed(QString text, qsizetype i) const
    {
        qsizetype start = 0;
        if (i == 0) {
            while (start < text.size() && text.at(start).isSpace())
                ++start;
        }
        qsizetype end = text.size();
        if (i == m_last) {
            while (end > start && text.at(end - 1).isSpace())
                --end;
        }
        return start == 0 && end == text.size() ? text : text.sliced(start, end - start);
    }

    const std::array<QByteArrayView, 5> &m_fields;
    const qsizetype m_last;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless}; // a mark of byte order goes, as fromUtf8 drops it
    QString m_block;
    QChar *m_next = nullptr;
};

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
    FieldTexts texts(fields, count, ended ? count - 1 : -1);
    GitCommit commit;
    commit.sha = texts.text(0);
    commit.author = texts.text(1);
    commit.date = authorDate(fields[2]);
    commit.subject = texts.text(3);
    if (count > 4) {
        QString body = texts.text(4);
        if (!body.isEmpty())
            commit.body = std::move(body);
    }
    m_commits.append(std::move(commit));
}

} // namespace Pelk
