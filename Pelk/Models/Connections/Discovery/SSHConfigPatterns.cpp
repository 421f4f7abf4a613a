/*
 * Matches names against OpenSSH-style patterns, singly or as a comma-separated list. The list
 * matcher strips a leading "!", lowers the pattern if asked and passes it to the glob matcher,
 * which walks null-terminated bytes and keeps no state.
 */
#include "SSHConfigPatterns.h"

#include <QList>

namespace Pelk::SSHConfigPatterns {

bool matchPattern(const char *s, const char *pattern)
{
    for (;;) {
        if (!*pattern)
            return !*s;
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            if (!*pattern)
                return true;
            if (*pattern != '?') {
                // Each occurrence of the literal after the star is tried as the star's end: "a*bc"
                // on "abxbc" fails at the first "b" and matches at the second.
                for (; *s; ++s) {
                    if (*s == *pattern && matchPattern(s + 1, pattern + 1))
                        return true;
                }
                return false;
            }
            for (; *s; ++s) {
                if (matchPattern(s, pattern))
                    return true;
            }
            return false;
        }
        if (!*s)
            return false;
        if (*pattern != '?' && *pattern != *s)
            return false;
        ++s;
        ++pattern;
    }
}

bool isWildcard(const QByteArray &pattern)
{
    return pattern.contains('*') || pattern.contains('?');
}

QByteArray asciiLower(QByteArray bytes)
{
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

// Only the patterns are lowered, so the caller lowers the subject. A negation that does not match
// adds nothing: "!db" against "web" gives 0, and "web*,!web1" against "web1" gives -1.
int matchList(const QByteArray &subject, const QByteArray &list, bool lower)
{
    bool positive = false;
    for (QByteArray pattern : list.split(',')) {
        const bool negated = pattern.startsWith('!');
        if (negated)
            pattern.remove(0, 1);
        // ssh gives up on a pattern it cannot hold.
        if (pattern.size() >= 1023)
            return 0;
        if (lower)
            pattern = asciiLower(pattern);
        if (matchPattern(subject.constData(), pattern.constData())) {
            if (negated)
                return -1;
            positive = true;
        }
    }
    return positive ? 1 : 0;
}

} // namespace Pelk::SSHConfigPatterns
