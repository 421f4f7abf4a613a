#pragma once

#include "SSHCanonicalName.h"
#include "SSHConfigReader.h"
#include "SSHHost.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Resolves an alias of a configuration the way OpenSSH's client does for its configuration
// dump (`ssh -G`), without a process: "Host" patterns against the alias as typed (case
// counts, "*" and "?", a negation ends the block), "Match" with all, host, originalhost, user,
// localuser, canonical and final (lists of patterns, negations, any letter case where ssh
// ignores it; exec and criteria it does not know never match, as in discovery's copy),
// "Include" read where it stands and applying only while its block does, the first value of
// each setting winning, the first of ProxyJump and ProxyCommand taking the place of the other,
// "%h" and "%%" in the host name, ssh's default user and keys.
//
// Host name canonicalisation as ssh does it: after the first reading, the destination is
// canonicalised (SSHCanonicalName) and, when CanonicalizeHostname is on or a "Match final"
// asks for it, the configuration is read a second time, its "Host" lines against the
// canonical name, "Match canonical" and "Match final" true. A name lookup is never made: a
// host whose name ssh would look up is resolved with the name before that lookup and marked
// (SSHHost::lookupOnOpen).
//
// Each "Host" block whose patterns are plain names is found through an index of those names,
// so resolving an alias costs the blocks that may apply to it, not the whole file.
class SSHConfigEvaluator
{
public:
    // `loginName`: the local user, ssh's default user and the subject of "Match localuser".
    // Nothing of `config` is kept.
    SSHConfigEvaluator(const SSHConfigReader::Lines &config, QString loginName);

    // The host as `ssh -G alias` gives it (SSHConfigReader::parseSSHGOutput of its dump).
    SSHHost resolve(const QString &alias) const;

private:
    struct State;
    struct Criterion
    {
        enum class Kind : quint8 { all, host, originalHost, user, localUser, canonical, final, never };
        Kind kind = Kind::never;
        bool negated = false;
        QByteArray patterns;
    };
    // A statement made ready once for every alias: what it is, a "Host" line's patterns, a
    // "Match" line's criteria, a setting's arguments.
    struct Step
    {
        enum class Kind : quint8 {
            other, host, match, include, hostname, user, port, identityFile, proxyJump, proxyCommand,
            canonicalizeHostname, canonicalDomains, canonicalizeMaxDots, canonicalizePermittedCNAMEs, addressFamily
        };
        Kind kind = Kind::other;
        QList<std::pair<QByteArray, bool>> patterns; // host: each pattern, and whether negated
        QList<Criterion> criteria;                   // match: none when ssh refuses the line
        QString value;                               // the first argument of a setting
        QStringList arguments;                       // a setting's arguments
        QList<int> included;                         // include: the files it reads
    };
    // A "Host" or "Match" line and the steps up to the next (the first segment of a file: the
    // steps before any). `names`: a "Host" line of plain names, which applies to those alone.
    struct Segment
    {
        qsizetype first = 0;
        qsizetype end = 0;
        bool names = false;
    };
    struct FileSteps
    {
        QList<Step> steps;
        QList<Segment> segments;
        QList<qsizetype> evaluated;                 // the segments looked at for every name
        QHash<QByteArray, QList<qsizetype>> byName; // the others, by the names they apply to
    };

    static Step stepOf(const SSHConfigReader::Statement &statement);
    static QList<Criterion> criteriaOf(const QString &rest);
    void index(FileSteps &file) const;
    void walk(qsizetype file, bool &active, State &state) const;
    void run(const FileSteps &file, const Segment &segment, bool &active, State &state) const;
    bool matches(const Step &step, const State &state) const;
    void apply(const Step &step, State &state) const;
    SSHHost hostOf(const State &state, const SSHCanonicalName::Outcome &canonical) const;

    QList<FileSteps> m_files;
    QString m_loginName;
    bool m_wantsFinalPass = false;
    QHash<QString, bool> m_identityExists;
};

} // namespace Pelk
