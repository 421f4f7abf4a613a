#pragma once

#include <QMap>
#include <QString>

namespace Pelk {

// The sections of an INI-style text (the AWS credentials and config files): section name (as
// written between the brackets, trimmed, case kept), then key (lower-cased), then value.
// Forgiving: nothing is an error, a line that fits no rule is skipped. It knows AWS's nested
// blocks: a key with an empty value opens one, and each indented "key = value" inside it is
// stored twice, under its own key and under "parent.key" ("s3.endpoint_url").
struct INIFile
{
    using Entries = QMap<QString, QString>;
    QMap<QString, Entries> sections;

    static INIFile parse(const QString &text);

    // Tab and the Unicode space separators are blanks here; line breaks are not.
    static bool isBlank(QChar c);
    static QString trimmed(const QString &text);
};

} // namespace Pelk
