#include "CrashChild.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Platform/FileOps.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

constexpr qint64 sparseSize = qint64(2) << 30;
constexpr qint64 piece = 1 << 20;
// Where its data lies: its start, its middle and its end, 3 MB in all.
const qint64 dataAt[] = {0, sparseSize / 2, sparseSize - piece};

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeSparse(const QString &path)
{
    const int fd = ::open(enc(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool done = ::ftruncate(fd, sparseSize) == 0;
    for (int i = 0; i < 3 && done; ++i)
        done = ::pwrite(fd, patternBytes(piece, i).constData(), size_t(piece), dataAt[i]) == piece;
    return ::close(fd) == 0 && done;
}

// Whether the file holds the sparse file's data where it lies, and zeros a little way around.
bool holdsTheData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != sparseSize)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!file.seek(dataAt[i]) || file.read(piece) != patternBytes(piece, i))
            return false;
    }
    return file.seek(piece) && file.read(piece) == QByteArray(piece, '\0');
}

qint64 allocated(const QString &path)
{
    struct stat st{};
    ::lstat(enc(path).constData(), &st);
    return qint64(st.st_blocks) * 512;
}

} // namespace

// A sparse file of 2 GiB holding 3 MB of data is copied with its holes kept (SEEK_DATA,
// SEEK_HOLE): its copy takes about what its data take, not 2 GiB, in a copy on one volume, a
// move to another and a copy outside the queue, and a queued job reads as whole once done.
class TransferSparseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void holesStayHoles_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("queued copy on one volume") << QStringLiteral("copy");
        QTest::newRow("queued move from a tmpfs to the disk") << QStringLiteral("move");
        QTest::newRow("copy outside the queue") << QStringLiteral("duplicate");
    }
    void holesStayHoles()
    {
        QFETCH(QString, how);
        TempTree tree;
        QTemporaryDir shm(QStringLiteral("/dev/shm/pelk-test-XXXXXX"));
        const QString source = (how == QLatin1String("move") ? shm.path() : tree.root()) + QStringLiteral("/sparse.img");
        const QString target = tree.path(QStringLiteral("dst/sparse.img"));
        QVERIFY(makeSparse(source));
        QVERIFY2(allocated(source) < 8 * piece, "the file system keeps no holes");
        QDir().mkpath(tree.path(QStringLiteral("dst")));
        if (how == QLatin1String("duplicate")) {
            FileOps::copyNoReplace(source, target);
        } else {
            TransferQueue queue;
            const auto job = TransferJob::make(how == QLatin1String("move") ? TransferKind::move : TransferKind::copy,
                                               QUrl::fromLocalFile(source), QUrl::fromLocalFile(target), ConflictPolicy::skip);
            const TransferJob done = runJob(queue, job);
            QCOMPARE(done.status.description(), QStringLiteral("completed"));
            QCOMPARE(done.bytesTransferred, sparseSize);
            QCOMPARE(done.bytesTotal.value_or(0), sparseSize);
        }
        QVERIFY(holdsTheData(target));
        QVERIFY2(allocated(target) < 8 * piece, qPrintable(QStringLiteral("the copy takes %1 bytes").arg(allocated(target))));
        QCOMPARE(QFileInfo::exists(source), how != QLatin1String("move"));
    }
};

PELK_TEST_CLASS(TransferSparseTest)
#include "TransferSparseTest.moc"
