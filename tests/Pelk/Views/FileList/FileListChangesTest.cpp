#include "TestRegistry.h"
#include "FileListViewFixture.h"

#include "Filesystem/FolderReader.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <set>

using namespace Pelk;
using PelkTest::FileListFixture;

namespace {

// The rows a fresh listing of the folder gives in the list's order.
QList<FileEntry> freshRows(const QUrl &folder, const FileListSortOrder &order)
{
    FolderReader::Options options;
    FileListModel fresh;
    fresh.setSortOrder(order);
    fresh.setEntries(FolderReader::read(folder, options));
    return PelkTest::waitSettled(fresh) ? fresh.visibleEntries() : QList<FileEntry>();
}

// Ordered, so the seed alone decides every pick: a hash set's order changes from run to run,
// and a sequence that brought out a fault would not come again.
using Names = std::set<QString>;

bool taken(const Names &files, const Names &folders, const QString &name)
{
    return files.count(name) || folders.count(name);
}

// A name of its own: numbers (the natural order), letter case and accents (the collation),
// and hidden names, which the list does not show.
QString randomName(QRandomGenerator &random, const Names &files, const Names &folders)
{
    static const QStringList stems{QStringLiteral("report"), QStringLiteral("Report"), QStringLiteral("photo"),
                                   QStringLiteral("Ärger"),  QStringLiteral("zeta"),   QStringLiteral(".hidden"),
                                   QStringLiteral("a_b"),    QStringLiteral("File")};
    static const QStringList extensions{QStringLiteral("txt"), QStringLiteral("jpg"), QStringLiteral("tar.gz"), QString()};
    for (;;) {
        const QString extension = extensions.at(random.bounded(qsizetype(extensions.size())));
        QString name = stems.at(random.bounded(qsizetype(stems.size()))) + QLatin1Char(' ')
            + QString::number(random.bounded(2000));
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        if (!taken(files, folders, name))
            return name;
    }
}

} // namespace

// A shown folder that changes is applied change by change (each named entry stat'ed and put at
// its place), never listed again for it: whatever the series of changes, the rows end as a
// fresh listing would show them, order included, and no frame in between is empty.
class FileListChangesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theRowsEndAsAFreshListing_data()
    {
        QTest::addColumn<FileListSortKey>("key");
        QTest::addColumn<FileListSortDirection>("direction");
        QTest::newRow("name") << FileListSortKey::name << FileListSortDirection::ascending;
        QTest::newRow("size, largest first") << FileListSortKey::size << FileListSortDirection::descending;
        QTest::newRow("modified") << FileListSortKey::modified << FileListSortDirection::ascending;
        QTest::newRow("kind, descending") << FileListSortKey::kind << FileListSortDirection::descending;
    }

    void theRowsEndAsAFreshListing()
    {
        QFETCH(FileListSortKey, key);
        QFETCH(FileListSortDirection, direction);
        FileListFixture f;
        QRandomGenerator random(61);
        Names files;
        Names folders;
        for (int i = 0; i < 10000; ++i) {
            const QString name = QStringLiteral("entry %1.dat").arg(i);
            f.tree.makeFile(name, QByteArray(i % 97, 'x'));
            files.insert(name);
        }
        QVERIFY(f.open());
        const FileListSortOrder order{key, direction};
        f.controller()->setSortOrder(order);
        QVERIFY(PelkTest::waitSettled(*f.model()));
        QCOMPARE(f.model()->rowCount(), 10000);

        QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
        int emptied = 0;
        connect(f.model(), &QAbstractItemModel::rowsAboutToBeRemoved, f.model(),
                [&](const QModelIndex &, int first, int last) { emptied += first == 0 && last == f.model()->rowCount() - 1; });
        QSignalSpy loads(f.controller(), &FileListController::loadFinished);

        const auto pick = [&random](const Names &set) {
            auto it = set.cbegin();
            std::advance(it, random.bounded(qsizetype(set.size())));
            return *it;
        };
        for (int step = 0; step < 1000; ++step) {
            switch (random.bounded(8)) {
            case 0:
            case 1: { // made
                const QString name = randomName(random, files, folders);
                f.tree.makeFile(name, QByteArray(random.bounded(5000), 'n'));
                files.insert(name);
                break;
            }
            case 2: { // a folder made, or an empty one removed
                if (!folders.empty() && random.bounded(2) == 0) {
                    const QString name = pick(folders);
                    QVERIFY(QDir().rmdir(f.tree.path(name)));
                    folders.erase(name);
                } else {
                    const QString name = randomName(random, files, folders);
                    f.tree.makeDir(name);
                    folders.insert(name);
                }
                break;
            }
            case 3:
            case 4: { // removed
                const QString name = pick(files);
                QVERIFY(QFile::remove(f.tree.path(name)));
                files.erase(name);
                break;
            }
            case 5: { // renamed, also onto another letter case of itself
                const QString from = pick(files);
                const QString to = random.bounded(4) == 0 && !taken(files, folders, from.toUpper())
                                       ? from.toUpper()
                                       : randomName(random, files, folders);
                QVERIFY(QFile::rename(f.tree.path(from), f.tree.path(to)));
                files.erase(from);
                files.insert(to);
                break;
            }
            default: { // written: another size, another date
                QFile file(f.tree.path(pick(files)));
                QVERIFY(file.open(QIODevice::Append));
                file.write(QByteArray(random.bounded(1, 3000), 'w'));
                break;
            }
            }
            // Deliveries come between the changes, and now and then the folder is listed again
            // while it changes.
            if (step % 25 == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (step == 500)
                f.controller()->relist();
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.model()->isSettled() && !f.controller()->isLoading()
                                     && f.model()->visibleEntries() == freshRows(f.url(), order),
                                 30000);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(emptied, 0);
        QCOMPARE(loads.count(), 1); // the one listing asked for above; every change by name
        PELK_CHECK_INVARIANTS(*f.model());
    }

    // A name the folder's .hidden file lists stays out of the rows when it is made, as a dot
    // name does; a changed .hidden changes which names are hidden, so the folder is read again.
    void namesListedInDotHiddenStayHidden()
    {
        FileListFixture f;
        f.tree.makeFile(QStringLiteral(".hidden"), "secret.txt\n");
        f.tree.makeFile(QStringLiteral("a.txt"));
        QVERIFY(f.open());
        QCOMPARE(PelkTest::shownNames(*f.model()), QStringList{"a.txt"});
        f.tree.makeFile(QStringLiteral("secret.txt"), "x");
        f.tree.makeFile(QStringLiteral(".dot"), "x");
        f.tree.makeFile(QStringLiteral("b.txt"), "x");
        QTRY_COMPARE(PelkTest::shownNames(*f.model()), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(f.waitLoaded(f.url()));
        QCOMPARE(PelkTest::shownNames(*f.model()), (QStringList{"a.txt", "b.txt"}));
        f.tree.makeFile(QStringLiteral(".hidden"), "b.txt\n");
        QTRY_COMPARE(PelkTest::shownNames(*f.model()), (QStringList{"a.txt", "secret.txt"}));
    }

    // A row that comes or goes never leaves a frame of the list empty: painted right after the
    // change (before the view's own delayed layout has run), the rows are there.
    void aChangedRowIsNeverPaintedAsAnEmptyList()
    {
        FileListFixture f;
        for (int i = 0; i < 300; ++i)
            f.tree.makeFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(f.open());
        const auto inkOf = [&f] {
            const QImage frame = f.list()->viewport()->grab().toImage();
            const QRgb background = frame.pixel(frame.width() - 2, frame.height() - 2);
            int ink = 0;
            for (int y = 0; y < frame.height(); y += 2) {
                for (int x = 0; x < frame.width(); x += 2)
                    ink += frame.pixel(x, y) != background;
            }
            return ink;
        };
        QVERIFY(inkOf() > 0);
        const FileEntry made(FileEntryLocation::folder(f.url()), QStringLiteral("0 first.txt"));
        f.model()->applyChanges(FolderChange{{made}, {}});
        QVERIFY(inkOf() > 0);
        f.model()->applyChanges(FolderChange{{}, {made}});
        QVERIFY(inkOf() > 0);
    }
};

PELK_TEST_CLASS(FileListChangesTest)
#include "FileListChangesTest.moc"
