#include "ArchiveTestSupport.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Platform/BlockingWait.h>

#include <QCryptographicHash>

#include <unistd.h>

using namespace Pelk;
using namespace ArchiveTest;

Q_DECLARE_METATYPE(Pelk::ArchiveFormat)

namespace {

// Reproducible bytes that deflate neither trivially nor not at all: words drawn by a fixed
// generator, so that every run packs the same contents.
QByteArray wordsOf(qsizetype size, quint32 seed)
{
    static const char *const words[] = {"archive ", "member ", "header ", "block ", "zlib ", "folder\n",
                                         "deflate ", "\x01\x02\x03", "0123456789", "tar "};
    QByteArray out;
    out.reserve(size + 16);
    quint32 state = seed;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        out.append(words[(state >> 24) % 10]);
        if ((state & 0xFF) < 8)
            out.append(char(state >> 8));
    }
    out.truncate(size);
    return out;
}

QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// A small tree of every kind the writers store, with fixed contents, dates and modes: a
// folder of more files than one batch of small files, one file large enough to be streamed,
// an empty file and folder, a name that is not UTF-8, a link followed inside and one stored
// as itself, dates in summer and winter time, odd seconds and one before 1980.
void makeFixedTree(PelkTest::TempTree &tree)
{
    tree.makeFile(QStringLiteral("set/a.txt"), "alpha\n");
    tree.makeFile(QStringLiteral("set/empty"));
    tree.makeDir(QStringLiteral("set/hollow"));
    tree.makeFile(QStringLiteral("set/sub/words.txt"), wordsOf(300'000, 7));
    tree.makeFile(QStringLiteral("set/sub/deep/c.txt"), "gamma\n");
    tree.makeFile(QStringLiteral("set/large.bin"), wordsOf(9 << 20, 11));
    tree.makeRawFile("set/caf\xE9.txt", "latin\n");
    tree.makeLink(QStringLiteral("set/inside"), QStringLiteral("a.txt"));
    tree.makeLink(QStringLiteral("set/outside"), QStringLiteral("/nonexistent/target"));
    for (int i = 0; i < 300; ++i)
        tree.makeFile(QStringLiteral("set/many/%1.txt").arg(i, 3, 10, QLatin1Char('0')), wordsOf(i * 7, quint32(i)));
    ::chmod(QFile::encodeName(tree.path(QStringLiteral("set/a.txt"))).constData(), 0600);
    ::chmod(QFile::encodeName(tree.path(QStringLiteral("set/sub/deep/c.txt"))).constData(), 0755);

    const QStringList files = {QStringLiteral("set/a.txt"), QStringLiteral("set/empty"),
                               QStringLiteral("set/sub/words.txt"), QStringLiteral("set/sub/deep/c.txt"),
                               QStringLiteral("set/large.bin")};
    QDateTime when = at(2021, 7, 14, 9, 26, 53); // summer time where the suite runs
    for (const QString &file : files) {
        setMtime(tree.path(file), when);
        when = when.addSecs(86'400 * 61 + 3'607);
    }
    const QByteArray set = QFile::encodeName(tree.path(QStringLiteral("set")));
    const timespec before1980[2] = {{0, UTIME_OMIT}, {time_t(at(1975, 3, 2, 12, 0, 1).toSecsSinceEpoch()), 0}};
    QVERIFY(::utimensat(AT_FDCWD, QByteArray(set + "/caf\xE9.txt").constData(), before1980, 0) == 0);
    // A link stored as itself carries its own date.
    const timespec linkTimes[2] = {{0, UTIME_OMIT}, {time_t(at(2022, 2, 2, 2, 2, 2).toSecsSinceEpoch()), 0}};
    QVERIFY(::utimensat(AT_FDCWD, QByteArray(set + "/outside").constData(), linkTimes, AT_SYMLINK_NOFOLLOW) == 0);
    for (int i = 0; i < 300; ++i)
        setMtime(tree.path(QStringLiteral("set/many/%1.txt").arg(i, 3, 10, QLatin1Char('0'))), at(2019, 1, 1, 0, 0, 0).addSecs(i * 97));
    const QStringList folders = {QStringLiteral("set/many"), QStringLiteral("set/hollow"), QStringLiteral("set/sub/deep"),
                                 QStringLiteral("set/sub"), QStringLiteral("set")};
    for (const QString &folder : folders)
        setMtime(tree.path(folder), at(2020, 12, 31, 23, 59, 59));
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

} // namespace

class ArchiveBytesTest : public QObject
{
    Q_OBJECT

private slots:
    // The writers' output, byte for byte, is what it was when these digests were taken: a
    // change made for speed must not change a single byte of the archives (ZIP's dates are
    // local time: the suite's runner pins the zone).
    void archivesKeepTheirBytes_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("zip") << ArchiveFormat::zip << QByteArray("84de1a461d89b0560c678ed65fe337133868af47ef85002719c57b8ab82adc43");
        QTest::newRow("tar") << ArchiveFormat::tar << QByteArray("19d5cfca6837d8d689386bf06c9ff49ea56a95980ef93cf1a6be01bd19962083");
        QTest::newRow("tar.gz") << ArchiveFormat::tarGz << QByteArray("4fe5ed6b52f963a43bb6701b38cf9f63198947d073b3362044408ec94ae318e5");
    }

    void archivesKeepTheirBytes()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(QByteArray, digest);
        PelkTest::TempTree tree;
        makeFixedTree(tree);
        ArchiveService service(tree.path(QStringLiteral("journal")));
        const QString out = tree.path(QStringLiteral("out.archive"));
        blockingWait(service.create(format, {tree.url(QStringLiteral("set"))}, QUrl::fromLocalFile(out)));
        QCOMPARE(sha256Of(out), digest);
        QCOMPARE(blockingWait(service.listEntries(QUrl::fromLocalFile(out))).size(), 313); // the whole tree is in it
    }

    // The writers read each file through its folder, held open for the walk to a depth, and by
    // its whole path below it: a tree deeper than that keeps every member, its contents, a
    // link followed inside (a file in the archive) and one stored as itself, at every depth.
    void deepTreesKeepEveryMember_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::zip;
        QTest::newRow("tar") << ArchiveFormat::tar;
        QTest::newRow("tar.gz") << ArchiveFormat::tarGz;
    }

    void deepTreesKeepEveryMember()
    {
        QFETCH(ArchiveFormat, format);
        constexpr int levels = 45;
        PelkTest::TempTree tree;
        QString folder = QStringLiteral("set");
        QStringList files{QStringLiteral("set/")}, links;
        for (int level = 0; level < levels; ++level) {
            tree.makeFile(folder + QStringLiteral("/f.txt"), QByteArray::number(level));
            tree.makeLink(folder + QStringLiteral("/in"), QStringLiteral("f.txt"));
            tree.makeLink(folder + QStringLiteral("/out"), QStringLiteral("/nonexistent/target"));
            files << folder + QStringLiteral("/f.txt") << folder + QStringLiteral("/in");
            links << folder + QStringLiteral("/out");
            folder += QStringLiteral("/d");
            files << folder + QLatin1Char('/');
        }
        tree.makeDir(folder);
        ArchiveService service(tree.path(QStringLiteral("journal")));
        const QUrl out = QUrl::fromLocalFile(tree.path(QStringLiteral("out.archive")));
        blockingWait(service.create(format, {tree.url(QStringLiteral("set"))}, out));

        QStringList listedLinks;
        for (const ArchiveEntry &entry : ArchiveService::listEntriesNow(out)) {
            if (entry.isSymbolicLink)
                listedLinks << entry.path;
        }
        listedLinks.sort();
        links.sort();
        QCOMPARE(listedLinks, links);
        const QString back = tree.makeDir(QStringLiteral("back"));
        ArchiveService::extractNow(out, QUrl::fromLocalFile(back), std::nullopt, {});
        files.sort();
        QCOMPARE(treeOf(back), files);
        folder = QStringLiteral("back/set");
        for (int level = 0; level < levels; ++level, folder += QStringLiteral("/d")) {
            QCOMPARE(tree.read(folder + QStringLiteral("/f.txt")), QByteArray::number(level));
            QCOMPARE(tree.read(folder + QStringLiteral("/in")), QByteArray::number(level));
        }
    }
};

PELK_TEST_CLASS(ArchiveBytesTest)
#include "ArchiveBytesTest.moc"
