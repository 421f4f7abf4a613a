/*
 * Expands tildes and environment variables in typed text and shortens paths under the home folder
 * for display. Tilde expansion reads the home folder from Paths or, for a named user, from the
 * password database. Variable expansion makes two regular expression passes over a name-to-value
 * table, taken afresh from the process unless the caller passes one. Text that cannot be expanded
 * is handed back as typed, so callers get no error to handle.
 */
#include "PathExpansion.h"

#include "Platform/FileNameCodec.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Pelk::PathExpansion {

namespace {

// The home folder the password database gives a user, if it knows the user.
std::optional<QString> homeOfUser(const QString &name)
{
    const QByteArray user = FileNameCodec::encode(name);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, so a starting size is needed.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the lookup runs again. Growth
    // stops at 1 MiB: from 16384 bytes that is six doublings, after which the user counts as
    // unknown.
    while (getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir)
        return std::nullopt;
    // pw_dir points into buffer, so the text has to be decoded before this function returns.
    return FileNameCodec::decode(found->pw_dir);
}

QString replaceMatches(const QString &text, const QRegularExpression &pattern, const QHash<QString, QString> &environment)
{
    QList<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    QString result = text;
    // From the last match to the first, so earlier offsets stay valid and no inserted value is
    // scanned again by the same pass.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        // In "$A/$B" with A=x and B=yy, "$B" at offset 3 is replaced first, which leaves "$A" at
        // offset 0: the result is "x/yy".
        const auto value = environment.constFind(it->captured(1));
        if (value != environment.constEnd())
            result.replace(it->capturedStart(0), it->capturedLength(0), *value);
    }
    return result;
}

} // namespace

QString homeFolder()
{
    return QDir::cleanPath(Paths::homeDir());
}

QString expandTilde(const QString &text)
{
    if (!text.startsWith(QLatin1Char('~')))
        return text;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    // For "~name/docs" the slash is at 5, so four characters give "name" and rest is "/docs".
    // Without a slash, -1 takes everything after the tilde.
    const QString name = text.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : text.mid(slash);
    if (name.isEmpty())
        return homeFolder() + rest;
    const std::optional<QString> home = homeOfUser(name);
    return home ? *home + rest : text;
}

QString expandEnvironmentVariables(const QString &text, const QHash<QString, QString> &environment)
{
    static const QRegularExpression braced(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    static const QRegularExpression bare(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)"));
    // With A="$B" and B="x", "${A}" becomes "$B" and then "x", while a typed "$A" stops at "$B".
    return replaceMatches(replaceMatches(text, braced, environment), bare, environment);
}

QHash<QString, QString> processEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> table;
    for (const QString &name : environment.keys())
        table.insert(name, environment.value(name));
    return table;
}

QString expandEnvironmentVariables(const QString &text)
{
    // Spares building the whole environment table for text that has no variable in it.
    if (!text.contains(QLatin1Char('$')))
        return text;
    return expandEnvironmentVariables(text, processEnvironment());
}

QString displayPath(const QString &path, const QString &home)
{
    if (path == home)
        return QStringLiteral("~");
    // With home "/home/u", "/home/u/docs" keeps its part from offset 7 and becomes "~/docs". When
    // home is "/", only "/" itself is abbreviated.
    if (home != QLatin1String("/") && path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString displayPath(const QString &path)
{
    return displayPath(path, homeFolder());
}

} // namespace Pelk::PathExpansion
