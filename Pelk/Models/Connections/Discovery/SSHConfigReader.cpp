#include "SSHConfigReader.h"

#include "ConfigText.h"
#include "INIFile.h"
#include "SSHAccountCheck.h"

#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Remotes/RemoteToolRunner.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace Pelk::SSHConfigReader {

namespace {

// The setting's value: the tokens after the key (without a first "="), joined by one space,
// trimmed, with double quotes taken off both ends.
QString settingValue(const QStringList &parts)
{
    QStringList rest = parts.mid(1);
    if (!rest.isEmpty() && rest.constFirst() == QLatin1String("="))
        rest.removeFirst();
    QString value = INIFile::trimmed(rest.join(QLatin1Char(' ')));
    while (value.startsWith(QLatin1Char('"')))
        value.remove(0, 1);
    while (value.endsWith(QLatin1Char('"')))
        value.chop(1);
    return value;
}

bool isComment(const QString &trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

} // namespace

QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return Paths::homeDir();
    if (path.startsWith(QLatin1String("~/")))
        return Paths::homeDir() + path.mid(1);
    return path;
}

QStringList tokens(const QString &line)
{
    QStringList result;
    QString current;
    bool inToken = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                current.append(c);
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inToken)
                result.append(std::exchange(current, QString()));
            inToken = false;
            continue;
        }
        inToken = true;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()
                   && QStringView(u"\"'\\ \t").contains(line.at(i + 1))) {
            current.append(line.at(++i));
        } else {
            current.append(c);
        }
    }
    if (inToken)
        result.append(current);
    return result;
}

std::optional<int> decimal(const QString &text)
{
    qsizetype at = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        at = 1;
    if (at >= text.size())
        return std::nullopt;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

namespace {

void appendLines(const QString &path, int depth, QSet<QString> &visited, Lines &into)
{
    if (depth > maxIncludeDepth)
        return;
    const QFileInfo file(path);
    const QString resolved = file.canonicalFilePath();
    // Each file once: a file included again (by itself, or by two files) adds nothing more.
    if (resolved.isEmpty() || visited.contains(resolved))
        return;
    visited.insert(resolved);
    if (ConfigText::isTooLarge(resolved)) {
        into.tooLarge.append(path);
        return;
    }
    for (const QString &line : ConfigText::lines(ConfigText::read(resolved))) {
        const QString trimmed = INIFile::trimmed(line);
        if (!trimmed.toLower().startsWith(QLatin1String("include "))) {
            into.lines.append(line);
            continue;
        }
        // One path, as written: no wildcard expansion, no splitting of several names.
        QString included = INIFile::trimmed(trimmed.mid(8));
        included.remove(QLatin1Char('"'));
        included = expandTilde(included);
        if (!included.startsWith(QLatin1Char('/')))
            included = Paths::homeDir() + QStringLiteral("/.ssh/") + included;
        appendLines(included, depth + 1, visited, into);
    }
}

bool isMatchWithExec(const QString &trimmed)
{
    const QStringList parts = tokens(trimmed);
    if (parts.isEmpty() || !parts.constFirst().toLower().startsWith(QLatin1String("match")))
        return false;
    // "Match=exec ..." is the same line to ssh: any mention of exec makes the line inert.
    for (const QString &part : parts) {
        if (part.toLower().contains(QLatin1String("exec")))
            return true;
    }
    return false;
}

} // namespace

Lines readConfig(const QString &path)
{
    Lines result;
    QSet<QString> visited;
    appendLines(path, 0, visited, result);
    return result;
}

QStringList readAllLines(const QString &path)
{
    return readConfig(path).lines;
}

QStringList hostAliases(const QStringList &lines)
{
    QStringList aliases;
    for (const QString &line : lines) {
        const QString trimmed = INIFile::trimmed(line);
        if (isComment(trimmed))
            continue;
        const QStringList parts = tokens(trimmed);
        if (parts.size() < 2 || parts.constFirst().toLower() != QLatin1String("host"))
            continue;
        for (const QString &candidate : parts.mid(1)) {
            // A negation or a pattern names no one host; a name beginning with "-" would reach
            // ssh as an option.
            if (candidate.startsWith(QLatin1Char('!')) || candidate.contains(QLatin1Char('*'))
                || candidate.contains(QLatin1Char('?')) || !SSHAccountCheck::acceptableAlias(candidate)
                || aliases.contains(candidate))
                continue;
            aliases.append(candidate);
        }
    }
    return aliases;
}

QStringList parseHostAliases(const QString &path)
{
    return hostAliases(readAllLines(path));
}

QByteArray inertCopy(const QStringList &lines)
{
    QByteArray copy;
    for (const QString &line : lines) {
        // A host that can never be: the block's settings never apply, and nothing runs.
        copy += isMatchWithExec(INIFile::trimmed(line)) ? QByteArrayLiteral("Match host \"!*\"") : line.toUtf8();
        copy += '\n';
    }
    return copy;
}

std::optional<SSHHost> resolveViaSSHCLI(const QString &alias, const QString &sshPath, const QString &configFile)
{
    if (!QFileInfo(sshPath).isExecutable() || !SSHAccountCheck::acceptableAlias(alias) || configFile.isEmpty())
        return std::nullopt;
    RemoteToolRequest request;
    request.tool = sshPath;
    request.arguments = {QStringLiteral("-F"), configFile, QStringLiteral("-G"), QStringLiteral("--"), alias};
    request.timeoutMs = dumpTimeoutMs;
    request.outputCap = qint64(1) << 20;
    RemoteToolResult ran;
    try {
        ran = RemoteToolRunner::runSync(request);
    } catch (const PelkError &) {
        return std::nullopt; // could not start
    }
    if (!ran.succeeded())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(ran.standardOutput);
    if (decoder.hasError())
        return std::nullopt;
    return parseSSHGOutput(text, alias);
}

SSHHost parseSSHGOutput(const QString &text, const QString &alias)
{
    SSHHost host;
    host.alias = alias;
    std::optional<QString> hostname;
    std::optional<int> port;
    bool portSeen = false;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = INIFile::trimmed(line);
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        const QString key = trimmed.left(space).toLower();
        const QString value = INIFile::trimmed(trimmed.mid(space + 1));
        if (key == QLatin1String("hostname")) {
            hostname = value;
        } else if (key == QLatin1String("port")) {
            portSeen = true;
            port = decimal(value);
        } else if (key == QLatin1String("user")) {
            host.user = value;
        } else if (key == QLatin1String("identityfile")) {
            const QString path = expandTilde(value);
            if (!host.identityFile && QFileInfo::exists(path))
                host.identityFile = path;
        } else if (key == QLatin1String("proxyjump")) {
            if (!value.isEmpty() && value != QLatin1String("none"))
                host.proxyJump = value;
        }
    }
    host.hostname = hostname.value_or(alias);
    host.port = portSeen && port ? *port : 22;
    return host;
}

SSHHost resolveViaParser(const QString &alias, const QString &path)
{
    return resolveFromLines(alias, readAllLines(path));
}

SSHHost resolveFromLines(const QString &alias, const QStringList &lines)
{
    bool inBlock = false;
    std::optional<QString> hostname, user, identityFile, proxyJump;
    std::optional<int> port;
    for (const QString &line : lines) {
        const QString trimmed = INIFile::trimmed(line);
        if (isComment(trimmed))
            continue;
        const QStringList parts = tokens(trimmed);
        const QString key = parts.constFirst().toLower();
        if (key == QLatin1String("host")) {
            inBlock = parts.mid(1).contains(alias);
            continue;
        }
        if (key == QLatin1String("match")) {
            inBlock = false;
            continue;
        }
        if (!inBlock || parts.size() < 2)
            continue;
        const QString value = settingValue(parts);
        if (key == QLatin1String("hostname") && !hostname) {
            hostname = value;
        } else if (key == QLatin1String("port") && !port) {
            port = decimal(value);
        } else if (key == QLatin1String("user") && !user) {
            user = value;
        } else if (key == QLatin1String("identityfile") && !identityFile) {
            identityFile = value;
        } else if (key == QLatin1String("proxyjump") && !proxyJump) {
            proxyJump = value;
        }
    }
    SSHHost host;
    host.alias = alias;
    host.hostname = hostname.value_or(alias);
    host.port = port.value_or(22);
    host.user = user;
    if (identityFile)
        host.identityFile = expandTilde(*identityFile);
    host.proxyJump = proxyJump;
    return host;
}

} // namespace Pelk::SSHConfigReader
