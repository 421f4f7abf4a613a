#include "SSHConfigReader.h"

#include "ConfigText.h"
#include "INIFile.h"
#include "SSHAccountCheck.h"

#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Remotes/RemoteToolRunner.h"

#include <QFileInfo>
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
    for (const QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!current.isEmpty())
                result.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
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

QStringList readAllLines(const QString &path, int depth)
{
    if (depth > maxIncludeDepth)
        return {};
    QStringList result;
    for (const QString &line : ConfigText::lines(ConfigText::read(path))) {
        const QString trimmed = INIFile::trimmed(line);
        if (!trimmed.toLower().startsWith(QLatin1String("include "))) {
            result.append(line);
            continue;
        }
        // One path, as written: no wildcard expansion, no splitting of several names.
        QString included = INIFile::trimmed(trimmed.mid(8));
        included.remove(QLatin1Char('"'));
        included = expandTilde(included);
        if (!included.startsWith(QLatin1Char('/')))
            included = Paths::homeDir() + QStringLiteral("/.ssh/") + included;
        if (QFileInfo::exists(included))
            result.append(readAllLines(included, depth + 1));
    }
    return result;
}

QStringList parseHostAliases(const QString &path)
{
    QStringList aliases;
    for (const QString &line : readAllLines(path)) {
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
                || candidate.contains(QLatin1Char('?')) || !SSHAccountCheck::acceptableHost(candidate)
                || aliases.contains(candidate))
                continue;
            aliases.append(candidate);
        }
    }
    return aliases;
}

std::optional<SSHHost> resolveViaSSHCLI(const QString &alias, const QString &sshPath)
{
    if (!QFileInfo(sshPath).isExecutable() || !SSHAccountCheck::acceptableHost(alias))
        return std::nullopt;
    RemoteToolRequest request;
    request.tool = sshPath;
    request.arguments = {QStringLiteral("-G"), alias};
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
    bool inBlock = false;
    std::optional<QString> hostname, user, identityFile, proxyJump;
    std::optional<int> port;
    for (const QString &line : readAllLines(path)) {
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
