/*
 * Works out what a configuration that has already been read says about an alias, without running a
 * command. The constructor turns the statements into steps and index() groups these into one
 * segment per block, an index that resolve() shares between aliases and does not change. For its
 * alias, resolve() fills a State: walk() picks the segments in file order, run() tracks whether a
 * block applies, and apply() stores the values. The destination is then canonicalised, and a
 * second reading over the same State may follow under the canonical name. hostOf() makes the host
 * from what the State holds at the end.
 */
#include "SSHConfigEvaluator.h"

#include "SSHConfigPatterns.h"
#include "SSHConfigSyntax.h"

#include <QFileInfo>

namespace Pelk {

using SSHConfigPatterns::asciiLower;
using SSHConfigPatterns::matchList;
using SSHConfigPatterns::matchPattern;

namespace {

// "%h" as the alias, "%%" as "%"; any other token is left as written.
QString expandHostName(const QString &value, const QString &alias)
{
    QString result;
    // Both characters of a pair are consumed together: for the alias "web", "%h.lan" gives
    // "web.lan", while "%%h" gives "%h" and not a percent sign with the alias. A lone "%" at the
    // end stays.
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

const QStringList &defaultIdentities()
{
    // The order matters, since hostOf() takes the first file that exists. Initialising a local
    // static is thread-safe, which the parallel calls of resolve() need.
    static const QStringList files = [] {
        QStringList list;
        for (const char *name : {"id_rsa", "id_ecdsa", "id_ecdsa_sk", "id_ed25519", "id_ed25519_sk", "id_xmss", "id_dsa"})
            list.append(QStringLiteral("~/.ssh/") + QLatin1String(name));
        return list;
    }();
    return files;
}

bool namesAFinalPass(const QString &rest)
{
    // "!final" counts like "final", in upper or lower case; a line that cannot be split into
    // tokens counts as naming none.
    for (const QString &token : SSHConfigSyntax::criteriaTokens(rest).value_or(QStringList())) {
        if ((token.startsWith(QLatin1Char('!')) ? token.mid(1) : token).compare(QLatin1String("final"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The progress of one alias, carried from the first reading into the second. An optional without a
// value is still open to a later line, and one with a value is closed, except that resolve()
// itself replaces the host name between the readings.
struct SSHConfigEvaluator::State
{
    QString alias;
    QByteArray subject; // what "Host" lines match: the alias, then the canonical name
    bool finalPass = false;
    std::optional<QString> hostname;
    std::optional<QString> user;
    std::optional<qint64> port;
    // Collects instead of keeping the first. The second reading may add the same files again,
    // which changes nothing because the first existing one is taken.
    QStringList identityFiles;
    // One mark for ProxyJump and ProxyCommand together: whichever line comes first shuts out the
    // other.
    bool proxySet = false;
    std::optional<QString> proxyJump;    // as written, "none" too
    std::optional<QString> proxyCommand; // the rest of its line
    SSHCanonicalSettings canonical;
};

SSHConfigEvaluator::SSHConfigEvaluator(const SSHConfigReader::Lines &config, QString loginName)
    : m_loginName(std::move(loginName))
{
    QStringList identities = defaultIdentities();
    for (const SSHConfigReader::File &file : config.files) {
        FileSteps steps;
        for (const SSHConfigReader::Statement &statement : file.statements) {
            // Leaving such a statement out here means that the readings need no check for it.
            if (statement.syntax.keyword.isEmpty() || statement.syntax.brokenQuotes)
                continue;
            Step step = stepOf(statement);
            if (step.kind == Step::Kind::other)
                continue;
            if (step.kind == Step::Kind::match && namesAFinalPass(statement.syntax.rest))
                m_wantsFinalPass = true; // ssh notes it on any "Match final", read or not
            if (step.kind == Step::Kind::identityFile && !step.value.isNull())
                identities.append(step.value);
            steps.steps.append(std::move(step));
        }
        index(steps);
        // Appended even when no step was kept: the numbers in a step's included list are positions
        // in m_files, so the order must stay that of config.files.
        m_files.append(std::move(steps));
    }
    // Whether each key file exists, looked at once rather than for every alias.
    for (const QString &identity : std::as_const(identities)) {
        // Keyed by the path as written, because hostOf() looks it up in that form and expands the
        // tilde afterwards.
        if (!m_identityExists.contains(identity))
            m_identityExists.insert(identity, SSHConfigReader::firstExistingIdentity({identity}).has_value());
    }
}

SSHConfigEvaluator::Step SSHConfigEvaluator::stepOf(const SSHConfigReader::Statement &statement)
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
        {QStringLiteral("canonicalizehostname"), Step::Kind::canonicalizeHostname},
        {QStringLiteral("canonicaldomains"), Step::Kind::canonicalDomains},
        {QStringLiteral("canonicalizemaxdots"), Step::Kind::canonicalizeMaxDots},
        {QStringLiteral("canonicalizepermittedcnames"), Step::Kind::canonicalizePermittedCNAMEs},
        {QStringLiteral("addressfamily"), Step::Kind::addressFamily},
    };
    const SSHConfigSyntax &syntax = statement.syntax;
    // The value stays null for a line without arguments, and apply() passes such a step over.
    Step step;
    step.kind = kinds.value(syntax.keyword, Step::Kind::other);
    step.arguments = syntax.arguments;
    step.included = statement.included;
    if (step.kind == Step::Kind::host) {
        for (const QString &argument : syntax.arguments) {
            // "!db" becomes the pattern "db" with the negated mark. Case is left alone here,
            // unlike in the host patterns of a Match line.
            const bool negated = argument.startsWith(QLatin1Char('!'));
            step.patterns.append({(negated ? argument.mid(1) : argument).toUtf8(), negated});
        }
    } else if (step.kind == Step::Kind::match) {
        step.criteria = criteriaOf(syntax.rest);
    } else if (step.kind == Step::Kind::proxyJump && !syntax.arguments.isEmpty()) {
        // ssh reads a jump host as written up to the first blank, quotes included.
        step.value = SSHConfigSyntax::firstWordAsWritten(syntax.rest);
    } else if (step.kind == Step::Kind::proxyCommand && !syntax.arguments.isEmpty()) {
        step.value = syntax.rest; // the command is the rest of the line
    } else if (!syntax.arguments.isEmpty()) {
        step.value = syntax.arguments.constFirst();
    }
    return step;
}

QList<SSHConfigEvaluator::Criterion> SSHConfigEvaluator::criteriaOf(const QString &rest)
{
    static const QHash<QString, Criterion::Kind> kinds{
        {QStringLiteral("host"), Criterion::Kind::host},         {QStringLiteral("originalhost"), Criterion::Kind::originalHost},
        {QStringLiteral("user"), Criterion::Kind::user},         {QStringLiteral("localuser"), Criterion::Kind::localUser},
        {QStringLiteral("exec"), Criterion::Kind::never},
    };
    // An empty result stands for a line that cannot be used, and matches() takes it as one that
    // does not apply. The returns further down drop the criteria gathered so far for the same
    // reason.
    const std::optional<QStringList> tokens = SSHConfigSyntax::criteriaTokens(rest);
    QList<Criterion> criteria;
    if (!tokens || tokens->isEmpty())
        return {}; // ssh refuses such a line
    for (qsizetype i = 0; i < tokens->size(); ++i) {
        Criterion criterion;
        criterion.negated = tokens->at(i).startsWith(QLatin1Char('!'));
        const QString name = (criterion.negated ? tokens->at(i).mid(1) : tokens->at(i)).toLower();
        // "canonical all" passes, with one criterion before it and nothing after; "host a user b
        // all" has two before it and is refused, as is "all host a".
        if (name == QLatin1String("all")) {
            // Last, and after one other criterion at most ("Match canonical all").
            if (criteria.size() > 1 || i + 1 < tokens->size())
                return {};
            criterion.kind = Criterion::Kind::all;
        } else if (name == QLatin1String("canonical") || name == QLatin1String("final")) {
            criterion.kind = name == QLatin1String("final") ? Criterion::Kind::final : Criterion::Kind::canonical;
        } else {
            const auto kind = kinds.constFind(name);
            if (kind == kinds.cend() || i + 1 >= tokens->size())
                return {}; // a criterion ssh does not know, or one without its patterns
            criterion.kind = *kind;
            // Steps over the pattern token as well, so "host web* user bob" makes two criteria out
            // of four tokens.
            criterion.patterns = tokens->at(++i).toUtf8();
            // matches() lowers the host name it compares, so the patterns have to be lower case
            // too; user names keep their case on both sides.
            if (criterion.kind == Criterion::Kind::host || criterion.kind == Criterion::Kind::originalHost)
                criterion.patterns = asciiLower(criterion.patterns);
        }
        criteria.append(std::move(criterion));
    }
    return criteria;
}

void SSHConfigEvaluator::index(FileSteps &file) const
{
    // Sets the exclusive end of the segment before, which is known once the next block or the end
    // of the file is reached. When a file opens with a block there is no segment yet, and nothing
    // happens.
    const auto close = [&file](qsizetype end) {
        if (!file.segments.isEmpty())
            file.segments.last().end = end;
    };
    // For the steps User, Host web, Port, Host *, User, the segments are 0 to 1, 1 to 3 and 3 to
    // 5, with exclusive ends. The first and third go into evaluated, and the second is filed under
    // "web".
    for (qsizetype i = 0; i < file.steps.size(); ++i) {
        const Step &step = file.steps.at(i);
        if (i == 0 && step.kind != Step::Kind::host && step.kind != Step::Kind::match)
            file.segments.append(Segment{0, 0, false}); // what comes before any block
        if (step.kind != Step::Kind::host && step.kind != Step::Kind::match)
            continue;
        close(i);
        Segment segment{i, i, step.kind == Step::Kind::host};
        // A negated wildcard does not count: in "Host web !*.lan" the plain name is still what can
        // make the block apply, so filing it under "web" is enough.
        for (const auto &[pattern, negated] : step.patterns) {
            if (!negated && SSHConfigPatterns::isWildcard(pattern))
                segment.names = false;
        }
        file.segments.append(segment);
    }
    close(file.steps.size());
    for (qsizetype s = 0; s < file.segments.size(); ++s) {
        const Segment &segment = file.segments.at(s);
        if (!segment.names) {
            file.evaluated.append(s);
            continue;
        }
        // A "Host" line of plain names applies to those names alone (and to none of them
        // when a negation names it too, which its own evaluation sees).
        for (const auto &[pattern, negated] : file.steps.at(segment.first).patterns) {
            // "Host web web" must not run its block twice. Segments come in ascending order, so
            // comparing with the last entry is enough, and the list stays sorted as the merge in
            // walk() requires. A negated name may leave an empty list, which walk() treats like a
            // missing one.
            QList<qsizetype> &segments = file.byName[pattern];
            if (!negated && (segments.isEmpty() || segments.last() != s))
                segments.append(s);
        }
    }
}

void SSHConfigEvaluator::walk(qsizetype file, bool &active, State &state) const
{
    const FileSteps &steps = m_files.at(file);
    static const QList<qsizetype> none;
    // The subject is the canonical name on the second reading, so other blocks may be found then.
    // An exact lookup is enough because the names filed here hold no wildcards.
    const auto named = steps.byName.constFind(state.subject);
    const QList<qsizetype> &forName = named == steps.byName.cend() ? none : *named;
    // The segments of both lists in file order: a "Host" line of other names would only end
    // the block before it, which the next line does anyway.
    qsizetype a = 0;
    qsizetype b = 0;
    while (a < steps.evaluated.size() || b < forName.size()) {
        // Takes the smaller segment number of the two lists: evaluated 0 and 2 with named 1 run as
        // 0, 1, 2. A segment stands in one list or the other, so there are no ties. The order
        // decides the result, since the first value wins.
        const bool fromNamed = a >= steps.evaluated.size() || (b < forName.size() && forName.at(b) < steps.evaluated.at(a));
        const qsizetype segment = fromNamed ? forName.at(b++) : steps.evaluated.at(a++);
        run(steps, steps.segments.at(segment), active, state);
    }
}

// Goes through one segment and leaves in active whether its block applies. The flag comes from the
// caller because an included file's lines before its first block fall under the block that
// includes it.
void SSHConfigEvaluator::run(const FileSteps &file, const Segment &segment, bool &active, State &state) const
{
    for (qsizetype i = segment.first; i < segment.end; ++i) {
        const Step &step = file.steps.at(i);
        switch (step.kind) {
        case Step::Kind::host:
            active = false;
            // A negation wins wherever it stands: for "db", "Host * !db" is switched on by the
            // star and off again by "!db", and the inner break ends the search. "Host !db" alone
            // applies to no name, as only a plain match switches it on.
            for (const auto &[pattern, negated] : step.patterns) {
                if (matchPattern(state.subject.constData(), pattern.constData())) {
                    if (negated) {
                        active = false;
                        break;
                    }
                    active = true;
                }
            }
            break;
        case Step::Kind::match:
            // Judged at this point and not in advance, because the user and host criteria depend
            // on what earlier lines have set.
            active = matches(step, state);
            break;
        case Step::Kind::include:
            // Read where it stands, and only while its block applies: nothing of a file read
            // under a block that does not ever applies.
            if (!active)
                break;
            // walk() and this method call each other here, so the included numbers must not lead
            // back to a file that is still being walked.
            for (const int included : step.included) {
                walk(included, active, state);
                // The included file's own Host and Match lines may have left the flag either way;
                // the including block did apply, so its state is put back for the next file and
                // the lines after it.
                active = true;
            }
            break;
        default:
            if (active)
                apply(step, state);
            break;
        }
    }
}

bool SSHConfigEvaluator::matches(const Step &step, const State &state) const
{
    if (step.criteria.isEmpty())
        return false; // ssh refuses such a line
    bool result = true;
    for (const Criterion &criterion : step.criteria) {
        bool found = false;
        switch (criterion.kind) {
        case Criterion::Kind::all:
            // criteriaOf() lets this stand last only, so result already holds the criterion before
            // it: "canonical all" fails on the first reading and holds on the second.
            return result && !criterion.negated;
        case Criterion::Kind::canonical:
        case Criterion::Kind::final:
            // The two criteria are treated alike: both hold on the second reading alone, whichever
            // setting caused it.
            found = state.finalPass;
            break;
        // With the alias "web" and HostName "%h.lan" already read, the first reading compares
        // "web.lan". On the second, the name is already final and is not expanded again.
        case Criterion::Kind::host: {
            // The destination as this reading has it: the canonical name on the second one.
            const QString host = state.finalPass || !state.hostname ? state.hostname.value_or(state.alias)
                                                                    : expandHostName(*state.hostname, state.alias);
            found = matchList(asciiLower(host.toUtf8()), criterion.patterns, true) == 1;
            break;
        }
        case Criterion::Kind::originalHost:
            found = matchList(asciiLower(state.alias.toUtf8()), criterion.patterns, true) == 1;
            break;
        case Criterion::Kind::user:
            // Until a User line has applied, the login name stands in, so a "Match user" line
            // placed above that User line is compared with the login name.
            found = matchList(state.user.value_or(m_loginName).toUtf8(), criterion.patterns, false) == 1;
            break;
        case Criterion::Kind::localUser:
            found = matchList(m_loginName.toUtf8(), criterion.patterns, false) == 1;
            break;
        case Criterion::Kind::never:
            // Returns without looking at the negation, so a line with "!exec" does not apply
            // either.
            return false; // "exec" never runs here
        }
        // A criterion fails when it is not found and plain, or found and negated; one failure
        // settles the whole line.
        if (found == criterion.negated)
            result = false;
    }
    return result;
}

void SSHConfigEvaluator::apply(const Step &step, State &state) const
{
    // Without this, a bare keyword would take the place of a later line that has a value.
    if (step.value.isNull())
        return;
    SSHCanonicalSettings &canonical = state.canonical;
    const QStringList &arguments = step.arguments;
    switch (step.kind) {
    case Step::Kind::hostname:
        // The first value stays, through both readings: the second one fills gaps but does not
        // replace a user or port found by the first.
        if (!state.hostname)
            state.hostname = step.value;
        break;
    case Step::Kind::user:
        if (!state.user)
            state.user = step.value;
        break;
    case Step::Kind::port:
        if (!state.port)
            state.port = SSHConfigReader::portOf(step.value);
        break;
    case Step::Kind::identityFile:
        state.identityFiles.append(step.value);
        break;
    case Step::Kind::proxyJump:
    case Step::Kind::proxyCommand:
        // "ProxyJump none" also takes the place, so a ProxyCommand below it has no effect;
        // hostOf() later leaves the "none" out.
        if (!state.proxySet) {
            state.proxySet = true;
            (step.kind == Step::Kind::proxyJump ? state.proxyJump : state.proxyCommand) = step.value;
        }
        break;
    case Step::Kind::canonicalizeHostname:
        // modeOf() gives nothing for a word it does not know, and the setting then stays open to a
        // later line; the number of dots and the address family work the same way.
        if (!canonical.mode)
            canonical.mode = SSHCanonicalName::modeOf(step.value);
        break;
    case Step::Kind::canonicalDomains:
        // Takes the whole argument list, since the line may name several domains and step.value
        // holds just the first.
        if (!canonical.domains)
            canonical.domains = arguments;
        break;
    case Step::Kind::canonicalizeMaxDots:
        if (!canonical.maxDots)
            canonical.maxDots = SSHCanonicalName::maxDotsOf(step.value);
        break;
    case Step::Kind::canonicalizePermittedCNAMEs:
        if (!canonical.permittedCNAMEs)
            canonical.permittedCNAMEs = arguments;
        break;
    case Step::Kind::addressFamily:
        if (!canonical.family)
            canonical.family = SSHCanonicalName::familyOf(step.value);
        break;
    default:
        break;
    }
}

SSHHost SSHConfigEvaluator::resolve(const QString &alias) const
{
    State state;
    state.alias = alias;
    state.subject = alias.toUtf8();
    // Lines before the first block apply to every alias. Reading starts at file 0, and the other
    // files are reached through Include steps.
    bool active = true;
    if (!m_files.isEmpty())
        walk(0, active, state);
    // The destination after the first reading, canonicalised as ssh does before the second.
    const QString destination = state.hostname ? expandHostName(*state.hostname, alias) : alias;
    // Tells canonicalize() whether ssh connects by itself; if a proxy does it, the name is left to
    // the proxy unless the mode is "always". "ProxyCommand none" counts as direct, but a ProxyJump
    // of "none" does not.
    const bool direct = (!state.proxyCommand || state.proxyCommand->compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        && !state.proxyJump;
    const qint64 port = state.port.value_or(0);
    const SSHCanonicalName::Outcome canonical = SSHCanonicalName::canonicalize(destination, state.canonical, direct, port);
    // With the mode "yes", alias "web" and HostName "%h.LAN", the first reading ends in "web.lan",
    // and "Host web.lan" blocks can apply on the second. A "Match final" in the configuration
    // brings on the second reading for every alias, whatever the mode.
    if (state.canonical.mode.value_or(SSHCanonicalSettings::Mode::no) != SSHCanonicalSettings::Mode::no
        || m_wantsFinalPass) {
        // The second reading: "Host" lines against the canonical name, which no "HostName"
        // changes any more.
        state.finalPass = true;
        state.hostname = canonical.host;
        state.subject = canonical.host.toUtf8();
        active = true;
        if (!m_files.isEmpty())
            walk(0, active, state);
    }
    // The outcome of the first reading is still the right one: canonicalisation runs once, so
    // settings for it that turn up on the second reading change nothing.
    return hostOf(state, canonical);
}

SSHHost SSHConfigEvaluator::hostOf(const State &state, const SSHCanonicalName::Outcome &canonical) const
{
    SSHHost host;
    host.alias = state.alias;
    host.hostname = canonical.host;
    host.port = state.port.value_or(22);
    host.user = state.user.value_or(m_loginName);
    // The default files count only when no IdentityFile applied. If none of the files exists, the
    // host is left without one.
    for (const QString &file : state.identityFiles.isEmpty() ? defaultIdentities() : state.identityFiles) {
        if (m_identityExists.value(file)) {
            host.identityFile = SSHConfigReader::expandTilde(file);
            break;
        }
    }
    // "none" was kept until now because it shuts out a ProxyCommand and bears on whether the
    // connection is direct; as a jump host it means nothing.
    if (state.proxyJump && state.proxyJump->compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
        host.proxyJump = state.proxyJump;
    host.lookupOnOpen = canonical.needsLookup;
    return host;
}

} // namespace Pelk
