#include "SSHConfigEvaluator.h"

#include "SSHConfigSyntax.h"

#include <QHash>

namespace Pelk {

namespace {

// OpenSSH's glob of one pattern ("*" any run, "?" one byte), on the UTF-8 bytes.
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

QByteArray asciiLower(QByteArray bytes)
{
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

// A comma-separated list of patterns, each perhaps negated: 1 when one matches, -1 when a
// negated one does (whatever else matches), 0 otherwise. `lower`: the patterns in lower case.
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

// "%h" as the alias, "%%" as "%"; any other token is left as written.
QString expandHostName(const QString &value, const QString &alias)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('%') && i + 1 < value.size()) {
            const QChar token = value.at(i + 1);
            if (token == QLatin1Char('h')) {
                result += alias;
                ++i;
                continue;
            }
            if (token == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        result += value.at(i);
    }
    return result;
}

bool turnsOn(const QString &value)
{
    const QString lower = value.toLower();
    return lower != QLatin1String("no") && lower != QLatin1String("false");
}

} // namespace

struct SSHConfigEvaluator::State
{
    QString alias;
    QByteArray aliasBytes;
    std::optional<QString> hostname;
    std::optional<QString> user;
    std::optional<qint64> port;
    QStringList identityFiles;
    bool proxySet = false;
    std::optional<QString> proxyJump;
};

SSHConfigEvaluator::SSHConfigEvaluator(const SSHConfigReader::Lines &config, QString loginName)
    : m_loginName(std::move(loginName))
{
    static const QHash<QString, Step::Kind> kinds{
        {QStringLiteral("host"), Step::Kind::host},
        {QStringLiteral("match"), Step::Kind::match},
        {QStringLiteral("include"), Step::Kind::include},
        {QStringLiteral("hostname"), Step::Kind::hostname},
        {QStringLiteral("user"), Step::Kind::user},
        {QStringLiteral("port"), Step::Kind::port},
        {QStringLiteral("identityfile"), Step::Kind::identityFile},
        {QStringLiteral("proxyjump"), Step::Kind::proxyJump},
        {QStringLiteral("proxycommand"), Step::Kind::proxyCommand},
    };
    for (const SSHConfigReader::File &file : config.files) {
        QList<Step> steps;
        for (const SSHConfigReader::Statement &statement : file.statements) {
            const QString &keyword = statement.syntax.keyword;
            if (keyword.isEmpty() || statement.syntax.brokenQuotes)
                continue;
            Step step;
            step.kind = kinds.value(keyword, Step::Kind::other);
            step.statement = &statement;
            if (step.kind == Step::Kind::host) {
                for (const QString &argument : statement.syntax.arguments) {
                    const bool negated = argument.startsWith(QLatin1Char('!'));
                    step.patterns.append({(negated ? argument.mid(1) : argument).toUtf8(), negated});
                }
            } else if (step.kind == Step::Kind::proxyJump && !statement.syntax.arguments.isEmpty()) {
                // ssh reads a jump host as written up to the first blank, quotes included.
                step.value = SSHConfigSyntax::firstWordAsWritten(statement.syntax.rest);
            } else if (!statement.syntax.arguments.isEmpty()) {
                step.value = statement.syntax.arguments.constFirst();
            }
            if (step.kind != Step::Kind::other)
                steps.append(std::move(step));
            if (keyword == QLatin1String("canonicalizehostname") && !statement.syntax.arguments.isEmpty()
                && turnsOn(statement.syntax.arguments.constFirst()))
                m_evaluable = false;
            if (keyword == QLatin1String("match")) {
                for (const QString &token : SSHConfigSyntax::criteriaTokens(statement.syntax.rest).value_or(QStringList())) {
                    const QString criterion = (token.startsWith(QLatin1Char('!')) ? token.mid(1) : token).toLower();
                    if (criterion == QLatin1String("canonical") || criterion == QLatin1String("final"))
                        m_evaluable = false;
                }
            }
        }
        m_files.append(std::move(steps));
    }
}

bool SSHConfigEvaluator::matches(const QString &rest, State &state) const
{
    const std::optional<QStringList> tokens = SSHConfigSyntax::criteriaTokens(rest);
    if (!tokens || tokens->isEmpty())
        return false; // ssh refuses such a line
    const QByteArray host = asciiLower(
        (state.hostname ? expandHostName(*state.hostname, state.alias) : state.alias).toUtf8());
    const QByteArray original = asciiLower(state.alias.toUtf8());
    const QByteArray user = state.user.value_or(m_loginName).toUtf8();
    const QByteArray local = m_loginName.toUtf8();
    bool result = true;
    for (qsizetype i = 0; i < tokens->size(); ++i) {
        const QString &token = tokens->at(i);
        const bool negated = token.startsWith(QLatin1Char('!'));
        const QString criterion = (negated ? token.mid(1) : token).toLower();
        if (criterion == QLatin1String("all")) {
            // Alone or not at all.
            if (tokens->size() != 1)
                return false;
            return !negated;
        }
        if (i + 1 >= tokens->size())
            return false; // a criterion without its patterns
        const QByteArray patterns = tokens->at(++i).toUtf8();
        int found = 0;
        if (criterion == QLatin1String("host"))
            found = matchList(host, patterns, true);
        else if (criterion == QLatin1String("originalhost"))
            found = matchList(original, patterns, true);
        else if (criterion == QLatin1String("user"))
            found = matchList(user, patterns, false);
        else if (criterion == QLatin1String("localuser"))
            found = matchList(local, patterns, false);
        else
            return false; // "exec" never runs here; what ssh does not know, it refuses
        if ((found == 1) == negated)
            result = false;
    }
    return result;
}

void SSHConfigEvaluator::walk(int file, bool neverMatch, bool &active, State &state) const
{
    for (const Step &step : m_files.at(file)) {
        switch (step.kind) {
        case Step::Kind::host:
            active = false;
            if (neverMatch)
                break;
            for (const auto &[pattern, negated] : step.patterns) {
                if (matchPattern(state.aliasBytes.constData(), pattern.constData())) {
                    if (negated) {
                        active = false;
                        break;
                    }
                    active = true;
                }
            }
            break;
        case Step::Kind::match:
            active = !neverMatch && matches(step.statement->syntax.rest, state);
            break;
        case Step::Kind::include: {
            const bool outer = active;
            for (const int included : step.statement->included) {
                walk(included, neverMatch || !outer, active, state);
                active = outer;
            }
            break;
        }
        case Step::Kind::hostname:
            if (active && !state.hostname && !step.value.isNull())
                state.hostname = step.value;
            break;
        case Step::Kind::user:
            if (active && !state.user && !step.value.isNull())
                state.user = step.value;
            break;
        case Step::Kind::port:
            if (active && !state.port && !step.value.isNull())
                state.port = SSHConfigReader::portOf(step.value);
            break;
        case Step::Kind::identityFile:
            if (active && !step.value.isNull())
                state.identityFiles.append(step.value);
            break;
        case Step::Kind::proxyJump:
        case Step::Kind::proxyCommand:
            if (active && !state.proxySet && !step.value.isNull()) {
                state.proxySet = true;
                if (step.kind == Step::Kind::proxyJump && step.value.toLower() != QLatin1String("none"))
                    state.proxyJump = step.value;
            }
            break;
        case Step::Kind::other:
            break;
        }
    }
}

SSHHost SSHConfigEvaluator::resolve(const QString &alias) const
{
    State state;
    state.alias = alias;
    state.aliasBytes = alias.toUtf8();
    if (!m_files.isEmpty()) {
        bool active = true;
        walk(0, false, active, state);
    }
    SSHHost host;
    host.alias = alias;
    QString hostname = state.hostname ? expandHostName(*state.hostname, alias) : alias;
    // ssh writes a name in lower case, an address (":", or "%" of a scope) as it is.
    if (!hostname.contains(QLatin1Char(':')) && !hostname.contains(QLatin1Char('%')))
        hostname = QString::fromUtf8(asciiLower(hostname.toUtf8()));
    host.hostname = hostname;
    host.port = state.port.value_or(22);
    host.user = state.user.value_or(m_loginName);
    if (state.identityFiles.isEmpty()) {
        for (const char *name : {"id_rsa", "id_ecdsa", "id_ecdsa_sk", "id_ed25519", "id_ed25519_sk", "id_xmss", "id_dsa"})
            state.identityFiles.append(QStringLiteral("~/.ssh/") + QLatin1String(name));
    }
    host.identityFile = SSHConfigReader::firstExistingIdentity(state.identityFiles);
    host.proxyJump = state.proxyJump;
    return host;
}

} // namespace Pelk
