#include "YAMLPretty.h"

#include "PreviewText.h"

namespace Pelk::YAMLPretty {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString prettyPrint(QStringView text, const CancellationToken &token)
{
    // Written once into room measured first: a tab is two spaces, so the text grows by a
    // character a tab at most, and no line is built apart from the output.
    QString out(text.size() + text.count(QLatin1Char('\t')), Qt::Uninitialized);
    QChar *write = out.data();
    PreviewText::LineReader lines(text);
    bool first = true;
    bool previousEmpty = false;
    unsigned counter = 0;
    while (const auto next = lines.next()) {
        if ((++counter & 63) == 0)
            token.throwIfCancelled();
        QStringView line = *next;
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1); // trailing tabs too: as spaces they would go
        if (line.isEmpty() && previousEmpty)
            continue;
        previousEmpty = line.isEmpty();
        if (!first)
            *write++ = QLatin1Char('\n');
        first = false;
        for (const QChar c : line) {
            if (c == QLatin1Char('\t')) {
                *write++ = QLatin1Char(' ');
                *write++ = QLatin1Char(' ');
            } else {
                *write++ = c;
            }
        }
    }
    out.truncate(write - out.constData());
    return out;
}

} // namespace Pelk::YAMLPretty
