#pragma once

#include "SpawnedProcess.h"

#include "AI/AISummariser.h"
#include "SourceRoot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <csignal>

namespace PelkTest {

// The python peer that checks every signature with botocore.
class BedrockPeer
{
public:
    explicit BedrockPeer(const Pelk::BedrockCredentials &accepted)
    {
        SpawnedProcess::Options options;
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert(QStringLiteral("PEER_ACCESS_KEY"), accepted.accessKey);
        options.environment.insert(QStringLiteral("PEER_SECRET_KEY"), accepted.secretKey);
        // Set only when there is a token, so the script can tell long-term keys from temporary
        // ones.
        if (accepted.sessionToken)
            options.environment.insert(QStringLiteral("PEER_SESSION_TOKEN"), *accepted.sessionToken);
        options.errors = SpawnedProcess::Stream::null;
        // Covers a test process that dies without reaching the destructor, which would leave the
        // peer behind.
        options.parentDeathSignal = SIGKILL;
        m_process.start(QStringLiteral("/usr/bin/python3"), {testsPath(QStringLiteral("PelkCore/AI/data/bedrock-peer.py"))},
                        options);
        const QByteArray first = m_process.readLine(20000).trimmed();
        // "PORT 4711" gives "4711" from offset 5. With any other first line, or none, the URL
        // stays invalid, and that is what isRunning reports.
        if (first.startsWith("PORT "))
            m_url = QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(first.mid(5)));
    }
    ~BedrockPeer()
    {
        m_process.kill();
        m_process.waitForExit(10000);
    }

    bool isRunning() const { return m_url.isValid(); }
    QUrl url() const { return m_url; }

    // What reached the peer so far, one object per request.
    QList<QJsonObject> requests()
    {
        // Reads until a line comes back empty and adds to m_seen, so a later call returns the
        // earlier requests as well. A line that is not a JSON object is added as an empty object.
        for (QByteArray line = m_process.readLine(200); !line.isEmpty(); line = m_process.readLine(200))
            m_seen.append(QJsonDocument::fromJson(line).object());
        return m_seen;
    }

private:
    SpawnedProcess m_process;
    QUrl m_url;
    QList<QJsonObject> m_seen;
};

} // namespace PelkTest
