/*
 * Parses INI-style text in one pass, line by line. Parser::line sorts each line into header,
 * continuation, "=" form or ":" form, and three members carry what later lines depend on: the open
 * section, the last key and the key whose nested block is open. A header sets the first and clears
 * the other two, so no value or block runs on into the next section.
 */
#include "INIFile.h"

#include "ConfigText.h"

#include <QStringList>

#include <optional>

namespace Pelk {

namespace {

// The key and value of a line split at the first `separator`, each trimmed.
std::pair<QString, QString> split(const QString &line, QChar separator)
{
    // The caller has checked that the separator is there. Just the first one splits, so "key =
    // ab==" keeps the value "ab==".
    const qsizetype at = line.indexOf(separator);
    return {INIFile::trimmed(line.left(at)), INIFile::trimmed(line.mid(at + 1))};
}

class Parser
{
public:
    void line(const QString &raw);
    INIFile result;

private:
    void header(const QString &trimmedLine);
    void continuation(const QString &trimmedLine, INIFile::Entries &entries);
    void assignment(const QString &trimmedLine, bool indented, INIFile::Entries &entries);
    void colonForm(const QString &trimmedLine, INIFile::Entries &entries);

    std::optional<QString> m_section;
    std::optional<QString> m_key;
    std::optional<QString> m_parent;
};

void Parser::line(const QString &raw)
{
    const QString trimmedLine = INIFile::trimmed(raw);
    if (trimmedLine.isEmpty() || trimmedLine.startsWith(QLatin1Char('#')) || trimmedLine.startsWith(QLatin1Char(';')))
        return;
    if (trimmedLine.startsWith(QLatin1Char('[')) && trimmedLine.endsWith(QLatin1Char(']')) && trimmedLine.size() >= 2) {
        header(trimmedLine);
        return;
    }
    // Lines before the first header belong to no section and are dropped.
    if (!m_section)
        return;
    INIFile::Entries &entries = result.sections[*m_section];
    // Taken from the raw line, since trimming removes the indent. The test below also wants a
    // value to extend: a key left empty has opened a nested block instead.
    const bool indented = raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t'));
    // A value that goes on in an indented line without "=".
    if (indented && !trimmedLine.contains(QLatin1Char('=')) && m_key && !entries.value(*m_key).isEmpty()) {
        continuation(trimmedLine, entries);
        return;
    }
    // "=" is tried first, so the colon in "role = a:b" stays in the value.
    if (trimmedLine.contains(QLatin1Char('=')))
        assignment(trimmedLine, indented, entries);
    else if (trimmedLine.contains(QLatin1Char(':')))
        colonForm(trimmedLine, entries);
}

void Parser::header(const QString &trimmedLine)
{
    const QString name = INIFile::trimmed(trimmedLine.mid(1, trimmedLine.size() - 2));
    result.sections[name]; // a repeated header reopens the section with its entries
    m_section = name;
    m_key.reset();
    m_parent.reset();
}

void Parser::continuation(const QString &trimmedLine, INIFile::Entries &entries)
{
    QString &value = entries[*m_key];
    value += QLatin1Char(' ') + trimmedLine;
}

void Parser::assignment(const QString &trimmedLine, bool indented, INIFile::Entries &entries)
{
    const auto [rawKey, value] = split(trimmedLine, QLatin1Char('='));
    if (rawKey.isEmpty())
        return;
    const QString key = rawKey.toLower();
    m_key = key;
    // A key at the left margin closes the nested block.
    if (!indented)
        m_parent.reset();
    if (!value.isEmpty()) {
        // After "s3 =", an indented "max_queue = 20" is stored as "s3.max_queue" and as
        // "max_queue", both 20.
        if (indented && m_parent)
            entries.insert(*m_parent + QLatin1Char('.') + key, value);
        entries.insert(key, value);
        return;
    }
    // An empty value never clears one that is there; it opens a nested block.
    if (!entries.contains(key))
        entries.insert(key, QString());
    m_parent = key;
}

void Parser::colonForm(const QString &trimmedLine, INIFile::Entries &entries)
{
    const auto [rawKey, value] = split(trimmedLine, QLatin1Char(':'));
    if (rawKey.isEmpty())
        return;
    const QString key = rawKey.toLower();
    // Unlike the "=" form, an empty value here replaces one already stored and opens no block.
    entries.insert(key, value);
    m_key = key;
}

} // namespace

bool INIFile::isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString INIFile::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

INIFile INIFile::parse(const QString &text)
{
    // A byte order mark is not a blank, so trimming would leave it and a header on the first line
    // would not start with "[".
    const QString body = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    Parser parser;
    for (const QString &line : ConfigText::lines(body))
        parser.line(line);
    return parser.result;
}

} // namespace Pelk
