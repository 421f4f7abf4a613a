/*
 * Checks how a drop onto a folder is judged from paths alone: the tested outcome is handOff as
 * soon as one dropped item lies outside the target, and alreadyHere when none does. The table in
 * outcomes_data() feeds outcomes(), which turns paths into URLs with FileNameCodec so that names
 * of arbitrary bytes survive. A separate test covers which entries take drops in the first place.
 */
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Views/FileList/FolderRowDrop.h"

#include <QTest>

using namespace Pelk;

// Lets QtTest carry the enum in a data column and fetch it again by type.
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
        QTest::addColumn<QString>("target");
        QTest::addColumn<O>("expected");
        // Ends in a slash on purpose: the folder of "/home/u/Target/a.txt" must still count as the
        // same one.
        const QString target = QStringLiteral("/home/u/Target/");
        QTest::newRow("from elsewhere") << QStringList{"/home/u/Downloads/a.txt"} << target << O::handOff;
        QTest::newRow("already here") << QStringList{"/home/u/Target/a.txt", "/home/u/Target/b"} << target << O::alreadyHere;
        QTest::newRow("a mix hands on all") << QStringList{"/home/u/Target/a.txt", "/tmp/b.txt"} << target << O::handOff;
        // Once the dots are resolved this is /home/u/Target/a.txt, which lies in the target.
        QTest::newRow("spelled with dots") << QStringList{"/home/u/x/../Target/./a.txt"} << target << O::alreadyHere;
        // The folder lies in /home/u, not in itself, so it is not "already here" and is handed on.
        QTest::newRow("the folder itself") << QStringList{"/home/u/Target"} << target << O::handOff;
        // With no items there is nothing that lies elsewhere, so an empty drop ends as
        // alreadyHere.
        QTest::newRow("nothing") << QStringList{} << target << O::alreadyHere;
        // Folder names that are not UTF-8 are told apart by their bytes, not by how they look.
        const QString e9 = FileNameCodec::decode("/home/u/T\xe9");
        // Differs from e9 in its last byte only; neither byte is valid UTF-8 here, so a lossy
        // decoding could make both names equal.
        const QString e8 = FileNameCodec::decode("/home/u/T\xe8");
        QTest::newRow("not UTF-8, its own folder") << QStringList{e9 + QStringLiteral("/a.txt")} << e9 << O::alreadyHere;
        QTest::newRow("not UTF-8, a look-alike folder") << QStringList{e8 + QStringLiteral("/a.txt")} << e9 << O::handOff;
    }

    void outcomes()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, target);
        QFETCH(FolderRowDrop::Outcome, expected);
        QList<QUrl> urls;
        for (const QString &path : dropped)
            urls.push_back(FileNameCodec::fileUrl(path));
        QCOMPARE(FolderRowDrop::outcome(urls, FileNameCodec::fileUrl(target)), expected);
    }

    void onlyLocalFoldersTakeDrops()
    {
        FileEntry entry;
        entry.setURL(QUrl::fromLocalFile(QStringLiteral("/home/u/Target")));
        entry.setDirectory(true);
        QVERIFY(FolderRowDrop::accepts(entry));
        // One property changes at a time: first a local file, then a folder that is not local.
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
