/*
 * Reads small configuration files as strict UTF-8 text, words the message for oversized ones and
 * cuts text into lines.
 */
#include "ConfigText.h"

#include "Platform/FileOps.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace Pelk::ConfigText {

QString read(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = FileOps::readRegularFile(path, maxBytes);
    } catch (const PelkError &) {
        return {};
    }
    // Stateless makes a sequence cut off at the end of the file an error instead of input still to
    // be completed. hasError() is meaningful only after the decoding on the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

bool isTooLarge(const QString &path)
{
    const QFileInfo info(path);
    // A file of exactly 4194304 bytes still passes.
    return info.isFile() && info.size() > maxBytes;
}

QString tooLargeSentence(const QString &path, const QString &what)
{
    QString shown = path;
    const QString home = Paths::homeDir();
    // The slash keeps a home of "/home/ada" from shortening "/home/adam/x".
    if (!home.isEmpty() && shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return QStringLiteral("%1 is larger than 4 MiB, so it was not read and its %2 are not listed.").arg(shown, what);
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
        // Steps over the LF of a CR LF pair, so "a\r\nb" gives "a" and "b" with no empty line
        // between.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    result.append(text.mid(start));
    return result;
}

} // namespace Pelk::ConfigText
