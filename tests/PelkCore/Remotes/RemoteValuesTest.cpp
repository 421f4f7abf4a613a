#include "TestRegistry.h"

#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteListing.h"
#include "Remotes/RemoteProtocol.h"
#include "Remotes/RemoteToolError.h"
#include "Remotes/RemoteTransferProgress.h"

#include <QTest>

using namespace Pelk;

class RemoteValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listingsDifferInTheirDate()
    {
        RemoteListing a{QStringLiteral("/a"), QStringLiteral("a"), 3, false, std::nullopt};
        RemoteListing b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.modifiedDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    void entriesDifferInTheirLinkFlag()
    {
        RemoteEntry a;
        a.path = QStringLiteral("/a");
        a.name = QStringLiteral("a");
        RemoteEntry b = a;
        b.isSymlink = true;
        QVERIFY(a != b);
        QSet<RemoteEntry> set{a, b, a};
        QCOMPARE(set.size(), 2);
    }

    void protocolRawValues()
    {
        QCOMPARE(remoteProtocolFromRawValue(QStringLiteral("webdav")), std::optional(RemoteProtocol::webdav));
        QCOMPARE(remoteProtocolFromRawValue(QStringLiteral("SFTP")), std::nullopt);
        for (const RemoteProtocol kind :
             {RemoteProtocol::sftp, RemoteProtocol::ftp, RemoteProtocol::smb, RemoteProtocol::webdav, RemoteProtocol::s3})
            QCOMPARE(remoteProtocolFromRawValue(rawValue(kind)), std::optional(kind));
    }

    // A tool's answer is named by its first line that says anything.
    void firstLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank lines first") << QStringLiteral("\n\r  a b \nc") << QStringLiteral("  a b ");
        QTest::newRow("CRLF") << QStringLiteral("\r\n\nsecond\nthird") << QStringLiteral("second");
        QTest::newRow("only breaks") << QStringLiteral("\n\r\n") << QStringLiteral("\n\r\n");
        QTest::newRow("empty") << QString() << QString();
    }
    void firstLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoteToolText::firstLine(text), expected);
    }

    // A name in a sentence never breaks its line.
    void visibleText()
    {
        QCOMPARE(RemoteToolText::visible(QStringLiteral("a\nb\rc")), QStringLiteral("a\\nb\\rc"));
        QCOMPARE(RemoteToolText::visible(QString(QStringLiteral("x") + QChar(u'\0') + QChar(0x1b) + QChar(0x7f))),
                 QStringLiteral("x\\0\\x1b\\x7f"));
        QCOMPARE(RemoteToolText::visible(QStringLiteral("café/é")), QStringLiteral("café/é"));
    }

    void fractionCompleted()
    {
        RemoteTransferProgress progress{QStringLiteral("/f"), 50, 200};
        QCOMPARE(progress.fractionCompleted(), std::optional(0.25));
        progress.bytesTransferred = 300;
        QCOMPARE(progress.fractionCompleted(), std::optional(1.0));
        progress.totalBytes = 0;
        QCOMPARE(progress.fractionCompleted(), std::nullopt);
        progress.totalBytes.reset();
        QCOMPARE(progress.fractionCompleted(), std::nullopt);
    }
};

PELK_TEST_CLASS(RemoteValuesTest)
#include "RemoteValuesTest.moc"
