#include "ArchiveTestSupport.h"
#include "SameTickWrites.h"
#include "ScratchVolume.h"
#include "TestRegistry.h"

#include <Archives/ArchiveService.h>
#include <Archives/ArchiveSink.h>
#include <Archives/TarWriter.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <stop_token>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;
using namespace ArchiveTest;

namespace {

constexpr int attempts = 8;

// A sink that rewrites the file, all 'B', as the first of its contents arrive.
class RewritingSink : public MemorySink
{
public:
    RewritingSink(QString path, qint64 size) : m_path(std::move(path)), m_size(size) {}

    void append(QByteArrayView bytes) override
    {
        MemorySink::append(bytes);
        if (!m_rewritten && data().size() > 512) // past the member's header
            m_rewritten = writeInPlace(m_path, QByteArray(m_size, 'B'));
    }
    bool rewritten() const { return m_rewritten; }

private:
    QString m_path;
    qint64 m_size;
    bool m_rewritten = false;
};

// Whether bytes are one version: all 'A' or all 'B'.
bool oneVersion(const QByteArray &bytes, qint64 size)
{
    return bytes.size() == size && (bytes == QByteArray(size, 'A') || bytes == QByteArray(size, 'B'));
}

} // namespace

// An archive member is the file as it was read, or the archive fails: a file rewritten in
// place while it is read, its size kept, whatever its file system's times can tell (on one of
// whole seconds, a rewrite in the same second moves neither), fails the archive with "file
// changed while archived" instead of storing parts of two versions. The writers check it as
// every copy is checked (ReadCheck).
class ArchiveRewriteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A tar member of 3 MiB, rewritten as its first bytes are written: on the disk (whose times
    // tell) and on a volume of whole seconds (whose times, in the same second, do not).
    void aTarMemberRewrittenWhileReadFails_data()
    {
        QTest::addColumn<bool>("wholeSeconds");
        QTest::newRow("on the disk") << false;
        QTest::newRow("on a volume of whole seconds") << true;
    }
    void aTarMemberRewrittenWhileReadFails()
    {
        QFETCH(bool, wholeSeconds);
        TempTree tree;
        const ScratchVolume volume(ScratchVolume::Kind::wholeSecondTimes);
        if (wholeSeconds && !volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const qint64 size = 3 << 20;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const QString file = (wholeSeconds ? volume.path() : tree.root()) + QStringLiteral("/f%1.bin").arg(attempt);
            QVERIFY(waitForFreshSecond());
            QVERIFY(writeInPlace(file, QByteArray(size, 'A')));
            const struct stat written = statOf(file);
            RewritingSink sink(file, size);
            const ArchiveError error = archiveErrorOf([&] { TarWriter::write({QUrl::fromLocalFile(file)}, sink); });
            QVERIFY(sink.rewritten());
            if (wholeSeconds && !sameTimes(written, statOf(file)))
                continue;
            QCOMPARE(error.kind(), ArchiveError::Kind::io);
            QVERIFY2(error.detail().startsWith(QStringLiteral("file changed while archived: ")), qPrintable(error.detail()));
            return;
        }
        QSKIP("no rewrite fell in the second of the write it followed");
    }

    // A file on a volume of whole seconds rewritten over and over (all 'A', then all 'B', each
    // in one write) while archives of it are made: each archive fails, or holds one version
    // whole. A small zip member is read at once, a large one streamed through the parallel
    // deflater, a tar member read in slices. (Where times are kept to the nanosecond, a write
    // moves them as it begins: one write of 20 MB still under way when a read begins, begun
    // longer than the clock's tick before, is what no check sees; see docs/transfers.md.)
    void archivesOfAFileRewrittenOverAndOverHoldOneVersion_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<qint64>("size");
        QTest::newRow("zip, 1 MiB") << int(ArchiveFormat::zip) << qint64(1 << 20);
        QTest::newRow("zip, 20 MB") << int(ArchiveFormat::zip) << qint64(20'000'000);
        QTest::newRow("tar, 20 MB") << int(ArchiveFormat::tar) << qint64(20'000'000);
    }
    void archivesOfAFileRewrittenOverAndOverHoldOneVersion()
    {
        QFETCH(int, format);
        QFETCH(qint64, size);
        TempTree tree;
        const ScratchVolume volume(ScratchVolume::Kind::wholeSecondTimes);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        const QString file = volume.path() + QStringLiteral("/f.bin");
        QVERIFY(writeInPlace(file, QByteArray(size, 'A')));
        std::jthread writer([file, size](std::stop_token stop) {
            const QByteArray versions[2] = {QByteArray(size, 'B'), QByteArray(size, 'A')};
            for (int i = 0; !stop.stop_requested(); ++i)
                writeInPlace(file, versions[i % 2]);
        });
        int failed = 0;
        for (int round = 0; round < attempts; ++round) {
            const QUrl archive = tree.url(QStringLiteral("out%1.archive").arg(round));
            try {
                ArchiveService::createNow(ArchiveFormat(format), {QUrl::fromLocalFile(file)}, archive, std::nullopt, {});
            } catch (const ArchiveError &error) {
                QVERIFY2(error.detail().startsWith(QStringLiteral("file changed while archived: ")), qPrintable(error.detail()));
                ++failed;
                continue;
            }
            const QString out = tree.path(QStringLiteral("x%1").arg(round));
            ArchiveService::extractNow(archive, QUrl::fromLocalFile(out), std::nullopt, {});
            QVERIFY2(oneVersion(readFile(out + QStringLiteral("/f.bin")), size), "the archive holds parts of two versions");
        }
        qInfo("%d of %d archives failed as the file changed", failed, attempts);
    }
};

PELK_TEST_CLASS(ArchiveRewriteTest)
#include "ArchiveRewriteTest.moc"
