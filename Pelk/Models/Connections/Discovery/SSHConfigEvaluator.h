#pragma once

#include "SSHConfigReader.h"
#include "SSHHost.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// Resolves an alias of a configuration the way OpenSSH's client does for its configuration
// dump (`ssh -G`), without a process: "Host" patterns against the alias as typed (case
// counts, "*" and "?", a negation ends the block), "Match" with all, host, originalhost, user
// and localuser (lists of patterns, negations, any letter case where ssh ignores it; exec and
// criteria it does not know never match, as in discovery's copy), "Include" read where it
// stands and applying only while its block does, the first value of each setting winning, the
// first of ProxyJump and ProxyCommand taking the place of the other, "%h" and "%%" in the host
// name, ssh's default user and keys. What it cannot evaluate the same way (host name
// canonicalisation, "Match canonical" and "Match final", which read the configuration twice)
// makes evaluable() false: such a configuration is asked of ssh itself.
class SSHConfigEvaluator
{
public:
    // `loginName`: the local user, ssh's default user and the subject of "Match localuser".
    SSHConfigEvaluator(const SSHConfigReader::Lines &config, QString loginName);

    bool evaluable() const { return m_evaluable; }
    // The host as `ssh -G alias` gives it (SSHConfigReader::parseSSHGOutput of its dump).
    SSHHost resolve(const QString &alias) const;

private:
    struct State;
    // A statement made ready once for every alias: what it is, and a "Host" line's patterns.
    struct Step
    {
        enum class Kind : quint8 { other, host, match, include, hostname, user, port, identityFile, proxyJump, proxyCommand };
        Kind kind = Kind::other;
        QList<std::pair<QByteArray, bool>> patterns; // host: each pattern, and whether negated
        QString value;                                // the first argument of a setting
        const SSHConfigReader::Statement *statement = nullptr;
    };
    void walk(int file, bool neverMatch, bool &active, State &state) const;
    bool matches(const QString &rest, State &state) const;

    QList<QList<Step>> m_files;
    QString m_loginName;
    bool m_evaluable = true;
};

} // namespace Pelk
