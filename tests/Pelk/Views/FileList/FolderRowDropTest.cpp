#include "TestRegistry.h"

#include "Views/FileList/FolderRowDrop.h"

#include <QTest>

using namespace Pelk;

Q_DECLARE_METATYPE(Pelk::FolderRowDrop::Outcome)

// Drops onto folder rows: what is handed on and what is refused.
class FolderRowDropTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        using O = FolderRowDrop::Outcome;
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<O>("expected");
        QTest::newRow("from elsewhere") << QStringList{"/home/u/Downloads/a.txt"} << O::handOff;
        QTest::newRow("already here") << QStringList{"/home/u/Target/a.txt", "/home/u/Target/b"} << O::alreadyHere;
        QTest::newRow("a mix hands on all") << QStringList{"/home/u/Target/a.txt", "/tmp/b.txt"} << O::handOff;
        QTest::newRow("spelled with dots") << QStringList{"/home/u/x/../Target/./a.txt"} << O::alreadyHere;
        QTest::newRow("the folder itself") << QStringList{"/home/u/Target"} << O::handOff;
        QTest::newRow("nothing") << QStringList{} << O::alreadyHere;
    }

    void outcomes()
    {
        QFETCH(QStringList, dropped);
        QFETCH(FolderRowDrop::Outcome, expected);
        QList<QUrl> urls;
        for (const QString &path : dropped)
            urls.push_back(QUrl::fromLocalFile(path));
        QCOMPARE(FolderRowDrop::outcome(urls, QUrl::fromLocalFile(QStringLiteral("/home/u/Target/"))), expected);
    }

    void onlyLocalFoldersTakeDrops()
    {
        FileEntry entry;
        entry.setURL(QUrl::fromLocalFile(QStringLiteral("/home/u/Target")));
        entry.setDirectory(true);
        QVERIFY(FolderRowDrop::accepts(entry));
        entry.setDirectory(false);
        QVERIFY(!FolderRowDrop::accepts(entry));
        entry.setDirectory(true);
        entry.setURL(QUrl(QStringLiteral("sftp://host/Target")));
        QVERIFY(!FolderRowDrop::accepts(entry));
        QCOMPARE(FolderRowDrop::alreadyHereMessage, QString::fromUtf8("Already in this folder — nothing to move."));
    }
};

PELK_TEST_CLASS(FolderRowDropTest)
#include "FolderRowDropTest.moc"
