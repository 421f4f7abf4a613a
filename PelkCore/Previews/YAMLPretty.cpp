#include "YAMLPretty.h"

#include "PreviewText.h"

namespace Pelk::YAMLPretty {

QString prettyPrint(QStringView text, const CancellationToken &token)
{
    QString out;
    out.reserve(text.size());
    PreviewText::LineReader lines(text);
    QString line;
    bool first = true;
    bool previousEmpty = false;
    unsigned counter = 0;
    while (const auto next = lines.next()) {
        if ((++counter & 63) == 0)
            token.throwIfCancelled();
        line.clear();
        for (QChar c : *next) {
            if (c == QLatin1Char('\t'))
                line += QLatin1String("  ");
            else
                line += c;
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        if (line.isEmpty() && previousEmpty)
            continue;
        previousEmpty = line.isEmpty();
        if (!first)
            out += QLatin1Char('\n');
        out += line;
        first = false;
    }
    return out;
}

} // namespace Pelk::YAMLPretty
