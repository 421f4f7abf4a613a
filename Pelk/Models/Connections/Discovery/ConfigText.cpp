#include "ConfigText.h"

#include "Platform/FileOps.h"
#include "Platform/PelkError.h"

#include <QStringDecoder>
#include <QStringList>

namespace Pelk::ConfigText {

namespace {
constexpr qint64 maxBytes = qint64(4) << 20;
} // namespace

QString read(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = FileOps::readRegularFile(path, maxBytes);
    } catch (const PelkError &) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        result.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    result.append(text.mid(start));
    return result;
}

} // namespace Pelk::ConfigText
