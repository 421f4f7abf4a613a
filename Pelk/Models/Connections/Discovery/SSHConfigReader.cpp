/*
 * Reads an SSH configuration with its includes and draws from it the aliases it declares, a
 * reduced copy for `ssh -G`, and the settings of one host. One recursive reading fills two views
 * of the same text: a flat list of lines, used by the alias listing and the small parser, and a
 * list of files with parsed statements, used to write the copies. A host comes either from the
 * dump ssh prints for such a copy or from the small parser. The dump needs the copies written
 * first, since an empty configuration path is refused. The set of visited files lives for a single
 * reading, so each reading starts afresh.
 */
#include "SSHConfigReader.h"

#include "GlobPaths.h"
#include "ConfigText.h"
#include "INIFile.h"
#include "SSHAccountCheck.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/Paths.h"
#include "Platform/PelkError.h"
#include "Platform/UniqueFd.h"
#include "Remotes/RemoteText.h"
#include "Remotes/RemoteToolRunner.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <limits>
#include <netdb.h>

namespace Pelk::SSHConfigReader {


// Removing just the "~" keeps the slash, so "~/keys/a" becomes the home folder followed by
// "/keys/a". A "~user/..." path comes back unchanged.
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
    // Kept apart from the text gathered so far, because a quoted empty string is a token too: `a
    // "" b` gives three tokens, the second empty.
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
            // Quotes may open in the middle of a token and do not end it: `a"b c"d` is the one
            // token "ab cd".
            quote = c;
        } else if (c == QLatin1Char('\\') && i + 1 < line.size()
                   && QStringView(u"\"'\\ \t").contains(line.at(i + 1))) {
            current.append(line.at(++i));
        } else {
            current.append(c);
        }
    }
    // The last token has no blank after it to close it, so it is added here; one whose quote was
    // never closed is kept with everything up to the end of the line.
    if (inToken)
        result.append(current);
    return result;
}

qint64 portOf(const QString &text)
{
    // strtonum's reading: blanks, a sign, decimal digits and nothing after them.
    qsizetype at = 0;
    while (at < text.size() && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')
                                || text.at(at) == QLatin1Char('\n') || text.at(at) == QLatin1Char('\r')
                                || text.at(at) == QLatin1Char('\f') || text.at(at) == QLatin1Char('\v')))
        ++at;
    const QString number = text.mid(at);
    // A sign alone is no number, hence the size test against the sign's length. Anything after the
    // digits fails the test as well: "22x" goes on to the service lookup.
    const qsizetype sign = number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-')) ? 1 : 0;
    const bool digits = number.size() > sign
        && std::all_of(number.cbegin() + sign, number.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (digits) {
        if (const std::optional<qint64> value = RemoteText::decimal(number))
            return *value;
        // The text is known to be all digits here, so a failed conversion means a number past the
        // 64-bit range, and the sign decides which end it is held to.
        return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    }
    // A service name, as ssh looks one up.
    if (!text.isEmpty() && !text.contains(QChar(u'\0'))) {
        // The lookup takes a C string, which is why a text holding a null character is turned away
        // above: it would be looked up cut short.
        const QByteArray name = text.toUtf8();
        servent entry{};
        servent *found = nullptr;
        char buffer[4096];
        // The reentrant call works in the buffer given here rather than in static storage, which
        // matters because discovery runs off the main thread. The port comes back in network byte
        // order, hence ntohs.
        if (::getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
            return qint64(ntohs(quint16(found->s_port)));
    }
    return 0;
}

namespace {

void readFile(const QString &path, int depth, QSet<QString> &visited, Lines &into, QStringList &flat,
              std::optional<int> *index);

// The path or pattern an "Include" argument names; a relative one is taken from ~/.ssh.
QString includePattern(const QString &argument)
{
    const QString pattern = expandTilde(argument);
    // "~user/..." is left to the pattern expansion, as ssh leaves it.
    if (!pattern.startsWith(QLatin1Char('/')) && !pattern.startsWith(QLatin1Char('~')))
        return Paths::homeDir() + QStringLiteral("/.ssh/") + pattern;
    return pattern;
}

// What an "Include" pattern names, in ssh's order: a path, or every file a pattern matches.
QStringList includedPaths(const QString &pattern)
{
    // GLOB_TILDE expands the "~user/..." patterns that includePattern passes through untouched.
    return globPaths(pattern, GLOB_TILDE);
}

// Reads the file (once per discovery) and notes its index, none when it gave nothing to read.
void readFile(const QString &path, int depth, QSet<QString> &visited, Lines &into, QStringList &flat,
              std::optional<int> *index)
{
    *index = std::nullopt;
    if (depth > maxIncludeDepth)
        return;
    const QFileInfo file(path);
    // The canonical path is empty for a missing file and has its symbolic links resolved, so two
    // links to one file count as the same file.
    const QString resolved = file.canonicalFilePath();
    // Each file once: a file included again (by itself, or by two files) adds nothing more.
    if (resolved.isEmpty() || visited.contains(resolved))
        return;
    // Marked before its lines are read: a file that includes itself, directly or through another,
    // finds itself here and the recursion ends. A file that is too large is marked and noted as
    // met as well.
    visited.insert(resolved);
    into.met.append(resolved);
    if (ConfigText::isTooLarge(resolved)) {
        into.tooLarge.append(path);
        return;
    }
    // The entry is added, still empty, before any include is followed. That fixes the numbering:
    // the main file is 0, and a file comes before those it includes.
    const int at = int(into.files.size());
    into.files.append(File{resolved, {}});
    *index = at;
    const QStringList lines = ConfigText::lines(ConfigText::read(resolved));
    QList<Statement> statements;
    statements.reserve(lines.size());
    for (const QString &line : lines) {
        Statement statement{line, SSHConfigSyntax::read(line), {}};
        if (statement.syntax.keyword != QLatin1String("include")) {
            // An "Include" line itself never reaches the flat list. The recursive call below
            // appends the included lines at this very point, which keeps the order ssh reads them
            // in.
            flat.append(line);
            statements.append(std::move(statement));
            continue;
        }
        for (const QString &argument : std::as_const(statement.syntax.arguments)) {
            if (argument.isEmpty())
                continue;
            const QString pattern = includePattern(argument);
            // Noted before it is expanded, so a pattern that matches nothing yet is recorded too.
            // One still beginning with "~" is not absolute and is left out.
            if (pattern.startsWith(QLatin1Char('/')) && !into.includePatterns.contains(pattern))
                into.includePatterns.append(pattern);
            for (const QString &included : includedPaths(pattern)) {
                std::optional<int> read;
                readFile(included, depth + 1, visited, into, flat, &read);
                // No index comes back for a file that is missing, too large, too deep or already
                // read, so the indices kept here each point to an entry of the files list.
                if (read)
                    statement.included.append(*read);
            }
        }
        statements.append(std::move(statement));
    }
    // The entry is reached by its index only now, because the recursive calls append to the same
    // list and may move its storage; a reference taken before the loop could dangle.
    into.files[at].statements = std::move(statements);
}

// What discovery's copy holds of a statement, in one spelling; empty for nothing.
QString inertLine(const Statement &statement, const QStringList &copies)
{
    // A setting that is neither in this set nor handled by a branch of its own ends in an empty
    // line, and so is left out of the copy.
    static const QSet<QString> settings{
        QStringLiteral("hostname"), QStringLiteral("port"), QStringLiteral("user"), QStringLiteral("identityfile"),
        QStringLiteral("proxyjump"), QStringLiteral("hostkeyalias"), QStringLiteral("canonicalizehostname"),
        QStringLiteral("canonicaldomains"), QStringLiteral("canonicalizefallbacklocal"),
        QStringLiteral("canonicalizemaxdots"), QStringLiteral("canonicalizepermittedcnames"), QStringLiteral("addressfamily")};
    const SSHConfigSyntax &syntax = statement.syntax;
    if (syntax.keyword.isEmpty() || syntax.brokenQuotes)
        return {};
    const auto joined = [](const QString &keyword, const QStringList &arguments) {
        QString line = keyword;
        for (const QString &argument : arguments)
            line += QLatin1Char(' ') + SSHConfigSyntax::quoted(argument);
        return line;
    };
    if (syntax.keyword == QLatin1String("host"))
        return syntax.arguments.isEmpty() ? QString() : joined(QStringLiteral("Host"), syntax.arguments);
    if (syntax.keyword == QLatin1String("include")) {
        QStringList paths;
        // The indices of the statement select the paths of the copies, so `copies` must hold one
        // path for each file, in the order of the files list. An include that gave nothing to read
        // is dropped.
        for (const int file : statement.included)
            paths.append(copies.at(file));
        return paths.isEmpty() ? QString() : joined(QStringLiteral("Include"), paths);
    }
    if (syntax.keyword == QLatin1String("match")) {
        const std::optional<QStringList> tokens = SSHConfigSyntax::criteriaTokens(syntax.rest);
        // A block that can never be: its settings never apply, and nothing runs. One that
        // names "final" still asks for ssh's second reading, as the user's own line does.
        const bool final = tokens && std::any_of(tokens->cbegin(), tokens->cend(), [](const QString &token) {
            return (token.startsWith(QLatin1Char('!')) ? token.mid(1) : token).compare(QLatin1String("final"), Qt::CaseInsensitive) == 0;
        });
        // The list "!*" holds a lone negation that every name matches, so it refuses every host
        // and the block's settings stay inert.
        const QString never = final ? QStringLiteral("Match final host \"!*\"") : QStringLiteral("Match host \"!*\"");
        if (!tokens || tokens->isEmpty())
            return never;
        QString line = QStringLiteral("Match");
        // Criteria are rebuilt one by one, the keyword in lower case and its argument in quotes:
        // the tokens "!HOST", "a,b", "user", "me" become `Match !host "a,b" user "me"`.
        for (qsizetype i = 0; i < tokens->size(); ++i) {
            const QString &token = tokens->at(i);
            const bool negated = token.startsWith(QLatin1Char('!'));
            const QString criterion = (negated ? token.mid(1) : token).toLower();
            line += QLatin1Char(' ') + (negated ? QStringLiteral("!") : QString()) + criterion;
            if (criterion == QLatin1String("all") || criterion == QLatin1String("canonical")
                || criterion == QLatin1String("final"))
                continue;
            // One unknown criterion replaces the whole line. Leaving out just that criterion would
            // widen the match to hosts the user had excluded.
            if (criterion != QLatin1String("host") && criterion != QLatin1String("originalhost")
                && criterion != QLatin1String("user") && criterion != QLatin1String("localuser"))
                return never; // "exec", or what this reader does not know
            // The argument is written between double quotes, so one that contains such a quote
            // cannot be carried over, nor can a criterion whose argument is absent.
            if (i + 1 >= tokens->size() || tokens->at(i + 1).contains(QLatin1Char('"')))
                return never;
            line += QStringLiteral(" \"") + tokens->at(++i) + QLatin1Char('"');
        }
        return line;
    }
    if (syntax.keyword == QLatin1String("proxycommand"))
        return QStringLiteral("ProxyCommand none"); // it takes the place of a jump host; it never runs here
    // ssh takes a jump host as written up to the first blank, quotes and all: so does the copy.
    // A jump host is only named in the dump, never reached.
    if (syntax.keyword == QLatin1String("proxyjump"))
        return syntax.arguments.isEmpty() ? QString() : QStringLiteral("proxyjump ") + SSHConfigSyntax::firstWordAsWritten(syntax.rest);
    if (settings.contains(syntax.keyword))
        return joined(syntax.keyword, syntax.arguments);
    return {};
}

} // namespace

Lines readConfig(const QString &path)
{
    Lines result;
    QSet<QString> visited;
    std::optional<int> index;
    // The flat list is a member of the same result, so both views are filled in one pass. The
    // index of the main file is not needed: if it was read, it is 0.
    readFile(path, 0, visited, result, result.lines, &index);
    return result;
}

QStringList readAllLines(const QString &path)
{
    return readConfig(path).lines;
}

// "Host web1 *.lan !db" followed by "Host db web1" gives web1, then db: the negation does not keep
// db from being taken up later, and the second web1 is a duplicate. Letter case counts in that
// comparison.
QStringList hostAliases(const QStringList &lines)
{
    QStringList aliases;
    QSet<QString> taken;
    for (const QString &line : lines) {
        const SSHConfigSyntax syntax = SSHConfigSyntax::read(line);
        if (syntax.keyword != QLatin1String("host") || syntax.brokenQuotes)
            continue;
        for (const QString &candidate : syntax.arguments) {
            // A negation or a pattern names no one host; a name beginning with "-" would reach
            // ssh as an option.
            if (candidate.startsWith(QLatin1Char('!')) || candidate.contains(QLatin1Char('*'))
                || candidate.contains(QLatin1Char('?')) || !SSHAccountCheck::acceptableAlias(candidate)
                || taken.contains(candidate))
                continue;
            taken.insert(candidate);
            aliases.append(candidate);
        }
    }
    return aliases;
}

QStringList parseHostAliases(const QString &path)
{
    return hostAliases(readAllLines(path));
}

QString writeInertCopies(const Lines &config, const QString &folder)
{
    if (config.files.isEmpty())
        return {};
    // Every path is worked out before the first file is written, since an "Include" line names
    // copies with higher numbers than its own.
    QStringList copies;
    for (qsizetype i = 0; i < config.files.size(); ++i)
        copies.append(folder + QStringLiteral("/%1.conf").arg(i));
    for (qsizetype i = 0; i < config.files.size(); ++i) {
        QByteArray text;
        for (const Statement &statement : config.files.at(i).statements) {
            const QString line = inertLine(statement, copies);
            if (!line.isEmpty())
                text += line.toUtf8() + '\n';
        }
        const QByteArray path = FileNameCodec::encode(copies.at(i));
        // O_EXCL makes the call fail on a name that already exists, and O_NOFOLLOW on a symbolic
        // link, so nothing is overwritten. The folder must therefore hold no copies from an
        // earlier call. Mode 0600 keeps the copy to its owner.
        const UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        try {
            if (!fd.isValid())
                return {};
            FileOps::writeAll(fd.get(), text, copies.at(i));
        } catch (const PelkError &) {
            return {};
        }
    }
    // The main file was read first, so its copy, "0.conf", is the one to hand to ssh.
    return copies.constFirst();
}

std::optional<SSHHost> resolveViaSSHCLI(const QString &alias, const QString &sshPath, const QString &configFile)
{
    // An empty configuration path is what writeInertCopies returns on failure; refusing it here
    // leaves the caller to fall back to the parser.
    if (!QFileInfo(sshPath).isExecutable() || !SSHAccountCheck::acceptableAlias(alias) || configFile.isEmpty())
        return std::nullopt;
    RemoteToolRequest request;
    request.tool = sshPath;
    // "-F" puts the copy in the place of the user's configuration, and "--" ends the options, so
    // that the alias can be read only as a host.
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
    // Without state between calls, a character cut off at the end of the output counts as an error
    // instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding takes place in this conversion to QString, so hasError has to be asked after
    // it.
    const QString text = decoder.decode(ran.standardOutput);
    if (decoder.hasError())
        return std::nullopt;
    return parseSSHGOutput(text, alias);
}

// A repeated host name, port or user replaces the one before it, while identity files are gathered
// in order. Keys are compared in lower case, and a line without a space has no value and is
// skipped.
SSHHost parseSSHGOutput(const QString &text, const QString &alias)
{
    SSHHost host;
    host.alias = alias;
    std::optional<QString> hostname;
    std::optional<qint64> port;
    QStringList identityFiles;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = INIFile::trimmed(line);
        const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
        if (space < 0)
            continue;
        const QString key = trimmed.left(space).toLower();
        // Only the first space separates key and value, so a value with spaces in it, such as a
        // key's path, stays whole.
        const QString value = INIFile::trimmed(trimmed.mid(space + 1));
        if (key == QLatin1String("hostname")) {
            hostname = value;
        } else if (key == QLatin1String("port")) {
            port = RemoteText::decimal(value);
        } else if (key == QLatin1String("user")) {
            host.user = value;
        } else if (key == QLatin1String("identityfile")) {
            identityFiles.append(value);
        } else if (key == QLatin1String("proxyjump")) {
            if (!value.isEmpty() && value != QLatin1String("none"))
                host.proxyJump = value;
        }
    }
    host.hostname = hostname.value_or(alias);
    host.port = port.value_or(22);
    // ssh lists its default keys whether or not they exist, so the host gets the first one found
    // on disk, or none.
    host.identityFile = firstExistingIdentity(identityFiles);
    return host;
}

std::optional<QString> firstExistingIdentity(const QStringList &files)
{
    for (const QString &file : files) {
        const QString path = expandTilde(file);
        // A path that is still relative after the expansion is skipped: it would otherwise be
        // looked for in the process's current folder.
        if (path.startsWith(QLatin1Char('/')) && QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

SSHHost resolveViaParser(const QString &alias, const QString &path)
{
    // Reads the configuration again on every call. To resolve several aliases, read the lines once
    // and pass them to resolveFromLines.
    return resolveFromLines(alias, readAllLines(path));
}

SSHHost resolveFromLines(const QString &alias, const QStringList &lines)
{
    // Settings that stand before the first "Host" line belong to no block and are ignored here.
    bool inBlock = false;
    std::optional<QString> hostname, user, identityFile, proxyJump;
    std::optional<qint64> port;
    for (const QString &line : lines) {
        const SSHConfigSyntax syntax = SSHConfigSyntax::read(line);
        const QString &key = syntax.keyword;
        if (key.isEmpty())
            continue;
        if (key == QLatin1String("host")) {
            // An exact comparison, letter case included: "Host web1 web2" opens a block for web2,
            // "Host web*" does not. Each further "Host" line decides anew, which also closes the
            // block before it.
            inBlock = syntax.arguments.contains(alias);
            continue;
        }
        if (key == QLatin1String("match")) {
            inBlock = false;
            continue;
        }
        if (!inBlock || syntax.arguments.isEmpty())
            continue;
        const QString value = syntax.arguments.join(QLatin1Char(' '));
        if (key == QLatin1String("hostname") && !hostname) {
            hostname = value;
        } else if (key == QLatin1String("port") && !port) {
            // A line that is no port at all is passed over; a number is kept, a port or not.
            const qint64 number = portOf(value);
            // portOf gives 0 both for "0" and for a text that is no port; the second test tells
            // them apart. "Port 0" is kept, while an unknown service name leaves the port open for
            // a later line.
            if (number != 0 || RemoteText::decimal(value.trimmed()))
                port = number;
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
    // Unlike the route through the dump, the key's path is kept even when no such file exists.
    if (identityFile)
        host.identityFile = expandTilde(*identityFile);
    host.proxyJump = proxyJump;
    return host;
}

} // namespace Pelk::SSHConfigReader
