#pragma once

#include "AI/AISummariser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace PelkTest {

// The python peer that checks every signature with botocore.
class BedrockPeer
{
public:
    explicit BedrockPeer(const Pelk::BedrockCredentials &accepted)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PEER_ACCESS_KEY"), accepted.accessKey);
        environment.insert(QStringLiteral("PEER_SECRET_KEY"), accepted.secretKey);
        if (accepted.sessionToken)
            environment.insert(QStringLiteral("PEER_SESSION_TOKEN"), *accepted.sessionToken);
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(QT_TESTCASE_SOURCEDIR "/PelkCore/AI/data/bedrock-peer.py")});
        while (m_process.waitForReadyRead(20000) && !m_process.canReadLine()) {
        }
        const QByteArray first = m_process.readLine().trimmed();
        if (first.startsWith("PORT "))
            m_url = QUrl(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(first.mid(5)));
    }
    ~BedrockPeer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    bool isRunning() const { return m_url.isValid(); }
    QUrl url() const { return m_url; }

    // What reached the peer so far, one object per request.
    QList<QJsonObject> requests()
    {
        while (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            while (m_process.canReadLine())
                m_seen.append(QJsonDocument::fromJson(m_process.readLine()).object());
        }
        return m_seen;
    }

private:
    QProcess m_process;
    QUrl m_url;
    QList<QJsonObject> m_seen;
};

} // namespace PelkTest
