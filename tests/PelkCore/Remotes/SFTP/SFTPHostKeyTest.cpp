// A host key ssh refuses, against a real OpenSSH server on loopback: which it is, and how to
// trust one ssh does not know yet.
#include "SSHServer.h"
#include "../RemoteTestSupport.h"
#include "TestRegistry.h"

#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SFTP/SFTPError.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

class SFTPHostKeyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SSHServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SSHServer>();
        QString why;
        const bool started = m_server->start(&why);
        QVERIFY2(started, qPrintable(QStringLiteral("the OpenSSH server did not start: ") + why));
    }

    void cleanupTestCase()
    {
        // A driver's end tells its master to exit from a pool thread; on a busy machine that
        // ssh may still be on its way out. A master left running would stay for its hour.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientsRunning(), QList<qint64>(), 15000);
        m_server.reset();
    }

    // A host key ssh refuses says which it is: one it does not know yet names the command
    // that shows it and lets the user accept it; one that changed is refused as such. ssh says
    // "not known" with strict checking, and nothing but the refusal when it may not ask (batch
    // mode), or asks the password helper, which answers no such question.
    void aRefusedHostKeySaysWhichAndHowToTrustIt_data()
    {
        QTest::addColumn<QString>("known"); // strict, asking or changed
        QTest::addColumn<bool>("password");
        QTest::newRow("unknown, checked strictly") << "strict" << false;
        QTest::newRow("unknown, asked in batch mode") << "asking" << false;
        QTest::newRow("unknown, asked with a password") << "asking" << true;
        QTest::newRow("changed") << "changed" << false;
        QTest::newRow("changed, with a password") << "changed" << true;
    }
    void aRefusedHostKeySaysWhichAndHowToTrustIt()
    {
        QFETCH(QString, known);
        QFETCH(bool, password);
        const QString tools = known == QLatin1String("changed")
            ? m_server->makeDistrustingTools(QStringLiteral("distrusting"))
            : m_server->makeUnknowingTools(QStringLiteral("unknowing-") + known, known == QLatin1String("strict"));
        SFTPCredentials credentials(QStringLiteral("127.0.0.1"), m_server->port(), m_server->user(), m_server->identityFile());
        if (password)
            credentials.password = QStringLiteral("not-asked");
        for (const bool master : {true, false}) {
            SFTPDriverConfig config;
            config.useControlMaster = master;
            const auto sftp = SFTPDriver::create(credentials, config, tools + QStringLiteral("/sftp"), tools + QStringLiteral("/ssh"));
            const std::optional<SFTPError> refused = errorOf<SFTPError>(sftp->list(QStringLiteral("/")));
            QVERIFY(refused);
            if (known == QLatin1String("changed")) {
                QCOMPARE(*refused, SFTPError::hostKeyMismatch());
                QCOMPARE(refused->message(),
                         QStringLiteral("Host key verification failed; the remote host key has changed or is not trusted."));
            } else {
                const QString trust = QStringLiteral("ssh -p %1 %2@127.0.0.1").arg(m_server->port()).arg(m_server->user());
                QCOMPARE(*refused, SFTPError::hostKeyUnknown(trust));
                QCOMPARE(refused->message(), QStringLiteral("Host key verification failed; the remote host key is not known "
                                                            "yet. To trust it, run “%1” once in a terminal and accept the key "
                                                            "if its fingerprint is the server’s.").arg(trust));
            }
        }
    }
};

PELK_TEST_CLASS(SFTPHostKeyTest)
#include "SFTPHostKeyTest.moc"
