#include "S3XMLParser.h"

#include "S3XMLEvents.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

namespace Pelk {

namespace {

QString stripQuotes(QString text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char('"'))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char('"'))
        --end;
    return text.mid(begin, end - begin);
}

// ISO 8601 internet time: date with dashes, T, time with colons, optional fraction, Z or ±hh:mm.
std::optional<QDateTime> readInternetDate(const QString &raw)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = raw.trimmed();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

class ListBucketsDelegate
{
public:
    QStringList names;

    void start(const QString &name)
    {
        if (name == QLatin1String("Bucket")) {
            m_inBucket = true;
        } else if (name == QLatin1String("Name")) {
            m_current.clear();
            m_inName = true;
        }
    }
    void characters(QStringView text)
    {
        if (m_inName)
            m_current += text;
    }
    void end(const QString &name)
    {
        if (name == QLatin1String("Name") && m_inBucket) {
            names.append(m_current);
            m_inName = false;
        } else if (name == QLatin1String("Bucket")) {
            m_inBucket = false;
        }
    }

private:
    bool m_inBucket = false;
    bool m_inName = false;
    QString m_current;
};

class ListObjectsDelegate
{
public:
    S3XMLParser::ObjectPage page;

    void start(const QString &name)
    {
        if (name == QLatin1String("Contents")) {
            m_mode = Mode::contents;
            m_object = S3Object();
        } else if (name == QLatin1String("CommonPrefixes")) {
            m_mode = Mode::commonPrefixes;
            m_prefix.clear();
        } else if (isCaptured(name)) {
            m_captureField = name;
            m_charBuffer.clear();
        }
    }
    void characters(QStringView text)
    {
        if (!m_captureField.isEmpty())
            m_charBuffer += text;
    }
    void end(const QString &name)
    {
        if (m_mode == Mode::contents)
            endInContents(name);
        else if (m_mode == Mode::commonPrefixes && name == QLatin1String("Prefix"))
            m_prefix = m_charBuffer;
        else if (m_mode == Mode::none)
            endAtTop(name);

        if (name == QLatin1String("Contents") && m_mode == Mode::contents) {
            page.objects.append(m_object);
            m_mode = Mode::none;
        } else if (name == QLatin1String("CommonPrefixes") && m_mode == Mode::commonPrefixes) {
            page.objects.append(S3Object{m_prefix, 0, std::nullopt, std::nullopt, true});
            m_mode = Mode::none;
        }
        if (m_captureField == name)
            m_captureField.clear();
    }

private:
    enum class Mode { none, contents, commonPrefixes };

    static bool isCaptured(const QString &name)
    {
        static const QStringList names{QStringLiteral("Key"), QStringLiteral("Size"), QStringLiteral("ETag"),
                                       QStringLiteral("LastModified"), QStringLiteral("Prefix"),
                                       QStringLiteral("IsTruncated"), QStringLiteral("NextContinuationToken")};
        return names.contains(name);
    }

    void endInContents(const QString &name)
    {
        if (name == QLatin1String("Key"))
            m_object.key = m_charBuffer;
        else if (name == QLatin1String("Size"))
            m_object.size = S3XMLParser::readInteger(m_charBuffer).value_or(0);
        else if (name == QLatin1String("ETag"))
            m_object.etag = stripQuotes(m_charBuffer);
        else if (name == QLatin1String("LastModified"))
            m_object.lastModified = readInternetDate(m_charBuffer);
    }

    // Outside any entry: whether the listing goes on, and where.
    void endAtTop(const QString &name)
    {
        if (name == QLatin1String("IsTruncated"))
            page.isTruncated = m_charBuffer.trimmed() == QLatin1String("true");
        else if (name == QLatin1String("NextContinuationToken"))
            page.nextContinuationToken = m_charBuffer.trimmed();
    }

    Mode m_mode = Mode::none;
    S3Object m_object;
    QString m_prefix;
    QString m_charBuffer;
    QString m_captureField; // empty: nothing captured
};

class ErrorDelegate
{
public:
    QString code;
    QString message;

    void start(const QString &name)
    {
        if (name == QLatin1String("Code") || name == QLatin1String("Message")) {
            m_capturing = name;
            m_buffer.clear();
        }
    }
    void characters(QStringView text)
    {
        if (!m_capturing.isEmpty())
            m_buffer += text;
    }
    void end(const QString &name)
    {
        if (name == QLatin1String("Code"))
            code = m_buffer;
        else if (name == QLatin1String("Message"))
            message = m_buffer;
        if (m_capturing == name)
            m_capturing.clear();
    }

private:
    QString m_capturing;
    QString m_buffer;
};

} // namespace

std::optional<qint64> S3XMLParser::readInteger(const QString &raw)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = raw.trimmed();
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QStringList S3XMLParser::parseBuckets(const QByteArray &body)
{
    ListBucketsDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    return delegate.names;
}

S3XMLParser::ObjectPage S3XMLParser::parseObjects(const QByteArray &body)
{
    ListObjectsDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    return delegate.page;
}

QString S3XMLParser::parseError(const QByteArray &body)
{
    ErrorDelegate delegate;
    S3XMLEvents::feed(body, delegate);
    if (!delegate.code.isEmpty() || !delegate.message.isEmpty())
        return delegate.code + QStringLiteral(": ") + delegate.message;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError())
        return QStringLiteral("<unparseable>");
    return text;
}

} // namespace Pelk
