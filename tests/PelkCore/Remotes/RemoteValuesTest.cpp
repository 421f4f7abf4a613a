#include "TestRegistry.h"

#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteListing.h"
#include "Remotes/RemoteProtocol.h"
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
