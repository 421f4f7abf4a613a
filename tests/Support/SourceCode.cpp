/*
 * Prepares C++ sources for tests that search them as text. One function walks a source once,
 * blanking comments and literals in a copy of the same length; the other lists the files to feed
 * it. The walk reads the untouched source and writes only to the copy, so what has been blanked
 * cannot change how the rest is read.
 */
#include "SourceCode.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <algorithm>

namespace PelkTest {

QString codeOnly(const QString &source)
{
    QString code = source;
    const qsizetype size = code.size();
    // Replaces character for character, so offsets and line numbers in the result still match the
    // source.
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < size; ++i) {
            if (code[i] != QLatin1Char('\n'))
                code[i] = QLatin1Char(' ');
        }
    };
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    // \G ties the match to the offset given, so it cannot find a later raw string. The capture is
    // the delimiter, at most 16 characters.
    static const QRegularExpression rawStart(QStringLiteral("\\G(?:u8|u|U|L)?R\"([^()\\\\\\s]{0,16})\\("));
    qsizetype i = 0;
    while (i < size) {
        const QChar c = source[i];
        if (c == QLatin1Char('/') && i + 1 < size && source[i + 1] == QLatin1Char('/')) {
            qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? size : end;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < size && source[i + 1] == QLatin1Char('*')) {
            qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? size : end + 2;
            blank(i, end);
            i = end;
            continue;
        }
        const bool mayOpenRaw = c == QLatin1Char('R') || c == QLatin1Char('u') || c == QLatin1Char('U') || c == QLatin1Char('L');
        // A prefix letter within a longer word, such as the R ending VAR, opens no raw string.
        if (mayOpenRaw && !(i > 0 && isWordChar(source[i - 1]))) {
            const QRegularExpressionMatch raw = rawStart.match(source, i);
            if (raw.hasMatch()) {
                // A raw string ends only at its own delimiter: R"x(a"b)x" runs on to )x" and not
                // to the inner quote.
                const QString close = QLatin1Char(')') + raw.captured(1) + QLatin1Char('"');
                qsizetype end = source.indexOf(close, raw.capturedEnd());
                end = end < 0 ? size : end + close.size();
                blank(i, end);
                i = end;
                continue;
            }
        }
        // A quote after a digit is a digit separator (1'000), not a character literal (u'/').
        const bool separator = c == QLatin1Char('\'') && i > 0 && source[i - 1].isDigit();
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && !separator) {
            qsizetype end = i + 1;
            while (end < size && source[end] != c && source[end] != QLatin1Char('\n'))
                end += source[end] == QLatin1Char('\\') ? 2 : 1;
            end = std::min(end + 1, size);
            blank(i + 1, end - 1);
            i = end;
            continue;
        }
        ++i;
    }
    return code;
}

QStringList sourceFiles(const QString &root, const QStringList &folders)
{
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        // The root must come without a trailing slash: for root "/p", "/p/src/a.cpp" loses 3
        // characters and becomes "src/a.cpp".
        while (it.hasNext())
            files << it.next().mid(root.size() + 1);
    }
    // The directory iterator promises no order, so sorting makes the list repeatable.
    files.sort();
    return files;
}

} // namespace PelkTest
