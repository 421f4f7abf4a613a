#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Pelk {

// One line of an SSH client configuration read as OpenSSH's own reader reads it, so that no
// spelling ssh accepts goes unrecognised: trailing blanks and form feeds dropped; the keyword
// is the first token, which ends at a blank, a double quote or one "=" (a quoted part of it is
// taken without its quotes: `"Include" file`, `In"clude" file`), and is compared in any letter
// case; an "=" with or without blanks around it may stand between keyword and arguments
// (`Include=file`, `INCLUDE = file`, `include\t"file"`); the arguments are split at blanks
// outside single or double quotes, a backslash keeping a following quote, backslash or (outside
// quotes) blank, and end at a "#" that begins a token.
struct SSHConfigSyntax
{
    // Lower case; empty for a blank line or a comment.
    QString keyword;
    // What follows the keyword (and the "=" or blanks after it), as written: "Match" reads its
    // criteria from here by its own rule (criteriaTokens).
    QString rest;
    QStringList arguments;
    // Quotes that do not close: ssh refuses the line (and with it the whole configuration).
    bool brokenQuotes = false;

    static SSHConfigSyntax read(const QString &line);

    // The tokens of a "Match" line's criteria as ssh takes them one after another: split at
    // blanks, or at one "=", a double-quoted token taken whole without its quotes; a token that
    // begins with "#" ends the line. None when a quote does not close.
    static std::optional<QStringList> criteriaTokens(const QString &rest);

    // The arguments split as ssh splits them (see above); none when a quote does not close.
    static std::optional<QStringList> splitArguments(const QString &text);

    // The text up to its first blank or tab, as written (quotes kept): how ssh reads a jump
    // host ("ProxyJump \"j\"" is the jump host "\"j\"", "ProxyJump a b" is "a").
    static QString firstWordAsWritten(const QString &text);

    // An argument written so that splitArguments reads it back as it is: in double quotes,
    // with every double quote and backslash behind a backslash.
    static QString quoted(const QString &argument);
};

} // namespace Pelk
