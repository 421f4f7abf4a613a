#pragma once

#include "Platform/PelkError.h"

#include <QString>

namespace Pelk {

// Why a connection (or a discovered AWS profile) cannot be turned into something to browse.
// message() is the sentence callers show unchanged.
class RemoteSessionError : public PelkError
{
public:
    enum class Kind {
        missingField, // a field the kind needs is absent or unusable; the payload names it
        scaffolded,   // a cloud-drive kind, which has no session; the payload is its display name
        invalidPort,  // a port outside 1 to 65535; the payload is the port as stored
        // An address with a user or password in it that cannot be taken out (see URLUserInfo);
        // the payload is the sentence.
        credentialsInAddress,
    };

    static RemoteSessionError missingField(const QString &fields)
    {
        return RemoteSessionError(Kind::missingField, fields,
                                  QStringLiteral("Connection is missing required field(s): ") + fields);
    }
    static RemoteSessionError scaffolded(const QString &provider)
    {
        return RemoteSessionError(Kind::scaffolded, provider,
                                  provider
                                      + QStringLiteral(" isn't fully wired yet — Pelk ships the protocol surface but no "
                                                       "OAuth client. Coming soon."));
    }

    static RemoteSessionError invalidPort(qint64 port)
    {
        const QString text = QString::number(port);
        return RemoteSessionError(Kind::invalidPort, text,
                                  QStringLiteral("The port ") + text
                                      + QStringLiteral(" is not a port: a port is a number from 1 to 65535."));
    }

    static RemoteSessionError credentialsInAddress(const QString &sentence)
    {
        return RemoteSessionError(Kind::credentialsInAddress, sentence, sentence);
    }

    Kind kind() const { return m_kind; }
    const QString &payload() const { return m_payload; }

private:
    RemoteSessionError(Kind kind, QString payload, QString message)
        : PelkError(std::move(message)), m_kind(kind), m_payload(std::move(payload))
    {
    }

    Kind m_kind;
    QString m_payload;
};

} // namespace Pelk
