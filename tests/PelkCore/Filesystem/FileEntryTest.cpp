#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/FileEntry.h"
#include "Filesystem/FolderReader.h"
#include "Platform/FileNameCodec.h"

#include <QSet>

#include <QTest>

using namespace Pelk;

class FileEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Entries read from a folder share its location; each makes the URL fromLocalFile would,
    // whatever its name holds, and the place a URL names hashes as the entry's does.
    void urlsMadeOnDemand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("notes.txt");
        QTest::newRow("space") << QStringLiteral("my notes.txt");
        QTest::newRow("hash and query") << QStringLiteral("a#b?c.txt");
        QTest::newRow("percent") << QStringLiteral("100%.txt");
        QTest::newRow("non-ASCII") << QStringLiteral("\u00e9t\u00e9 \u65e5\u672c.txt");
    }

    void urlsMadeOnDemand()
    {
        QFETCH(QString, name);
        PelkTest::TempTree tree;
        tree.makeFile(name, "x");
        tree.makeFile(QStringLiteral("other"), "y");
        const QList<FileEntry> entries = FolderReader::read(tree.url(), {});
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].location(), entries[1].location()); // one folder, shared
        const FileEntry &entry = entries[0].name() == name ? entries[0] : entries[1];
        const QUrl expected = QUrl::fromLocalFile(tree.path(name));
        QCOMPARE(entry.url(), expected);
        QCOMPARE(entry.localPath(), tree.path(name));
        QCOMPARE(entry.leafName(), name);
        QVERIFY(entry.hasURL(expected));
        QCOMPARE(placeHash(entry), placeHash(expected.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash), expected.fileName()));
        // Built from its URL, the same entry.
        const FileEntry made(expected, name, entry.size(), entry.isDirectory(), entry.modifiedDate(), entry.creationDate(),
                             entry.isSymbolicLink(), entry.contentTypeIdentifier());
        QCOMPARE(made, entry);
        QCOMPARE(qHash(made), qHash(entry));
    }

    // Equality covers every field; an absent value and a present one differ.
    void equalityCoversEveryField()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/data/a.txt"));
        const FileEntry base(url, QStringLiteral("a.txt"), 10, false, QDateTime::fromSecsSinceEpoch(1000));
        FileEntry other = base;
        QCOMPARE(other, base);
        other.setSize(11);
        QVERIFY(other != base);
        other = base;
        other.setModifiedDate(std::nullopt);
        QVERIFY(other != base);
        other = base;
        other.setContentTypeIdentifier(QString());
        QVERIFY(other != base); // present, though empty
        other = base;
        other.setURL(QUrl::fromLocalFile(QStringLiteral("/elsewhere/a.txt")));
        QVERIFY(other != base);
        QCOMPARE(other.name(), QStringLiteral("a.txt"));
    }

    // A name that is not the URL's last component keeps the URL as it was given; setting the
    // name never moves the entry.
    void aNameUnlikeItsURL()
    {
        const QUrl url(QStringLiteral("pelk-s3://4F1A2C3D-0000-4000-8000-000000000001/photos/2024/jan"));
        FileEntry entry(url, QStringLiteral("January"), 0, true);
        QCOMPARE(entry.url(), url);
        QCOMPARE(entry.leafName(), QStringLiteral("jan"));
        QVERIFY(!entry.isLocalFile());
        QVERIFY(entry.localPath().isEmpty());
        entry.setName(QStringLiteral("jan"));
        QCOMPARE(entry.url(), url);
        QVERIFY(!entry.location()->isExact()); // now the folder's
        QCOMPARE(entry.folderURL(), QUrl(QStringLiteral("pelk-s3://4F1A2C3D-0000-4000-8000-000000000001/photos/2024")));
        QVERIFY(FileEntry().url().isEmpty());
    }

    // Names that are not UTF-8 are shown with U+FFFD, but each row's URL and path keep the
    // bytes: two names that look alike stay two items, and a folder so named lists as well.
    void namesThatAreNotUtf8KeepTheirBytes()
    {
        PelkTest::TempTree tree;
        const QString e9 = tree.makeRawFile("caf\xe9.txt", "e9");
        const QString e8 = tree.makeRawFile("caf\xe8.txt", "e8");
        const QString folder = tree.makeRawDir("d\xe9");
        const QString inner = tree.makeRawFile("d\xe9/inner.txt", "in");
        const QList<FileEntry> entries = FolderReader::read(tree.url(), {});
        QCOMPARE(entries.size(), 3);
        QSet<QUrl> urls;
        QSet<QString> paths;
        for (const FileEntry &entry : entries) {
            QVERIFY(entry.name().contains(QChar::ReplacementCharacter));
            QCOMPARE(entry.url(), FileNameCodec::fileUrl(entry.localPath()));
            urls.insert(entry.url());
            paths.insert(entry.localPath());
        }
        QCOMPARE(paths, (QSet<QString>{e9, e8, folder}));
        QCOMPARE(urls.size(), 3);
        // The look-alike names are two places for the list's index too.
        QSet<QString> leaves;
        QSet<size_t> places;
        for (const FileEntry &entry : entries) {
            leaves.insert(entry.leafName());
            places.insert(placeHash(entry));
        }
        QCOMPARE(leaves.size(), 3);
        QCOMPARE(places.size(), 3);

        const QList<FileEntry> inside = FolderReader::read(FileNameCodec::fileUrl(folder), {});
        QCOMPARE(inside.size(), 1);
        QCOMPARE(inside.first().name(), QStringLiteral("inner.txt"));
        QCOMPARE(inside.first().localPath(), inner);
        QCOMPARE(inside.first().url(), FileNameCodec::fileUrl(inner));
        QVERIFY(inside.first().url().toEncoded().endsWith("/d%E9/inner.txt"));
    }

    // A folder read again with its earlier listing reuses that listing's location and names.
    void anEarlierListingLendsItsNames()
    {
        PelkTest::TempTree tree;
        for (int i = 0; i < 20; ++i)
            tree.makeFile(QStringLiteral("n%1").arg(i), "x");
        const QList<FileEntry> first = FolderReader::read(tree.url(), {});
        tree.makeFile(QStringLiteral("new"), "x");
        FolderReader::Options options;
        options.earlier = first;
        const QList<FileEntry> second = FolderReader::read(tree.url(), options);
        QCOMPARE(second.size(), 21);
        QCOMPARE(second.first().location(), first.first().location());
        for (const FileEntry &entry : second) {
            if (entry.name() == QLatin1String("new"))
                continue;
            const auto same = std::find_if(first.begin(), first.end(), [&](const FileEntry &e) { return e.name() == entry.name(); });
            QVERIFY(same != first.end());
            QVERIFY(same->name().constData() == entry.name().constData()); // one string
            QCOMPARE(*same, entry);
        }
    }
};

PELK_TEST_CLASS(FileEntryTest)
#include "FileEntryTest.moc"
