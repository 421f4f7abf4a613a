// What a later start does with the partial downloads a killed run left: which go, which stay
// to be continued, and what is never touched.
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Remotes/RemotePartials.h"
#include "Remotes/RemotePath.h"
#include "Remotes/SFTP/SFTPPartials.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace Pelk;

namespace {

void age(const QString &path, qint64 seconds)
{
    const time_t when = time(nullptr) - time_t(seconds);
    const utimbuf times{when, when};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// As a download writes it.
void writeRecord(const QString &record, const QString &partial)
{
    SFTPPartials::save(record, SFTPPartialRecord{partial, 10, QStringLiteral("stamp")});
}

// Whether something is at the path, by its bytes.
bool there(const QString &path)
{
    struct stat st {};
    return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
}

bool noNotes()
{
    return QDir(RemotePartials::folder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class RemotePartialsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QDir(RemotePartials::folder()).removeRecursively(); }

    void whatALaterStartRemoves_data()
    {
        QTest::addColumn<QString>("record"); // "none", "fresh", "old", "gone", "another"
        QTest::addColumn<bool>("kept");
        QTest::newRow("no record (FTP, S3)") << "none" << false;
        QTest::newRow("a record that names it") << "fresh" << true;
        QTest::newRow("a record older than a day") << "old" << false;
        QTest::newRow("a record that is gone") << "gone" << false;
        QTest::newRow("a record of another partial") << "another" << false;
    }
    void whatALaterStartRemoves()
    {
        QFETCH(QString, record);
        QFETCH(bool, kept);
        PelkTest::TempTree tree;
        const QString records = tree.makeDir(QStringLiteral("records"));
        const QString recordFile = records + QStringLiteral("/r.json");
        // A target in a folder whose name is not UTF-8, and its own name too: the partial
        // beside it, its note and its record keep the folder's bytes.
        const QString folder = tree.makeRawDir("d\xe9wn");
        const QString target = folder + FileNameCodec::decode("/caf\xe9.bin");
        const QString partial = RemotePath::makeLocalPartial(target, record == QLatin1String("none") ? QString() : recordFile);
        QVERIFY(there(partial));
        if (record == QLatin1String("fresh") || record == QLatin1String("old"))
            writeRecord(recordFile, partial);
        if (record == QLatin1String("old"))
            age(recordFile, RemotePartials::keptSeconds + 60);
        if (record == QLatin1String("another"))
            writeRecord(recordFile, folder + QStringLiteral("/.pelk-partial-OTHER"));
        const QDateTime restart = QDateTime::currentDateTimeUtc().addSecs(2);

        // A note made from the start on belongs to this run's own download: it stays (a
        // record older than a day is no download of this run, and expires whatever its note).
        if (record != QLatin1String("old")) {
            QCOMPARE(RemotePartials::sweep(RemotePartials::folder(), records, restart.addSecs(-60)), 0);
            QVERIFY(there(partial));
        }

        QCOMPARE(RemotePartials::sweep(RemotePartials::folder(), records, restart), kept ? 0 : 1);
        QCOMPARE(there(partial), kept);
        QCOMPARE(noNotes(), !kept);
        if (record == QLatin1String("old"))
            QVERIFY(!QFileInfo::exists(recordFile)); // it expired with its partial
        if (record == QLatin1String("another"))
            QVERIFY(QFileInfo::exists(recordFile)); // not this partial's
        // A second start finds nothing more to do.
        QCOMPARE(RemotePartials::sweep(RemotePartials::folder(), records, restart), 0);
    }

    // Only a regular file of this user's by the hidden name is ever removed: a note naming
    // anything else (a link in its place, another name) goes, what it names stays.
    void whatIsNotAPartialIsNeverTouched()
    {
        PelkTest::TempTree tree;
        const QString precious = tree.makeFile(QStringLiteral("precious.txt"), "keep");
        const QString link = tree.path(QStringLiteral(".pelk-partial-LINK"));
        QVERIFY(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(link).constData()) == 0);
        RemotePartials::note(link);
        RemotePartials::note(precious);
        RemotePartials::note(tree.path(QStringLiteral(".pelk-partial-GONE")));
        QCOMPARE(RemotePartials::sweep(RemotePartials::folder(), tree.path(QStringLiteral("none")),
                                       QDateTime::currentDateTimeUtc().addSecs(2)),
                 0);
        QCOMPARE(PelkTest::readFile(precious), QByteArray("keep"));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(noNotes());
    }

    // A record older than a day expires with the partial it names, noted or not.
    void anOldRecordExpiresWithItsPartial()
    {
        PelkTest::TempTree tree;
        const QString records = tree.makeDir(QStringLiteral("records"));
        const QString partial = tree.makeFile(QStringLiteral(".pelk-partial-OLD"), "half");
        writeRecord(records + QStringLiteral("/old.json"), partial);
        writeRecord(records + QStringLiteral("/new.json"), tree.makeFile(QStringLiteral(".pelk-partial-NEW"), "half"));
        age(records + QStringLiteral("/old.json"), RemotePartials::keptSeconds + 60);
        QCOMPARE(RemotePartials::sweep(RemotePartials::folder(), records, QDateTime::currentDateTimeUtc()), 1);
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(QDir(records).entryList(QDir::Files), QStringList{QStringLiteral("new.json")});
        QVERIFY(QFileInfo::exists(tree.path(QStringLiteral(".pelk-partial-NEW"))));
    }
};

PELK_TEST_CLASS(RemotePartialsTest)
#include "RemotePartialsTest.moc"
