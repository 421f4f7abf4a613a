/*
 * Moves a tagged file, alone or in a folder, onto a scratch volume that keeps no extended
 * attributes, and checks that it stays behind with its tags while a plain neighbour moves. A row
 * goes either through the transfer queue or straight to FileOps, and both routes are held to a
 * sentence from the data table. The helpers write and read the attribute with system calls, so
 * what is compared does not pass through the tag service. Where the volume cannot be mounted or
 * the temporary folder refuses the attribute, the test skips.
 */
#include "CrashChild.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TestRegistry.h"
#include "TransferTestSupport.h"

#include "Models/Queue/QueueTexts.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Tags/TagService.h"
#include "Transfers/TransferQueue.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/xattr.h>

using namespace Pelk;
using namespace PelkTest;

namespace {

// Compared here only as raw bytes, never parsed; its 15 bytes fit well inside the buffer that
// tagsOf reads into.
const QByteArray tags = QByteArrayLiteral("bplist00 Work\n6");

// False means the file system refused the attribute, which the test turns into a skip, not a
// failure.
bool tag(const QString &path)
{
    return ::setxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), tags.constData(),
                      size_t(tags.size()), 0)
        == 0;
}

// An absent attribute and a failed read, also of a value over 256 bytes, both come back empty, so
// comparing with tags fails in each case.
QByteArray tagsOf(const QString &path)
{
    QByteArray value(256, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), TagService::systemXattrName.constData(), value.data(),
                                 size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(n);
}

} // namespace

// Tags and comments live in extended attributes of the user's namespace, which a volume such
// as FAT, many network mounts or a ramfs does not keep. A move onto such a volume never takes
// them away with the source: an item whose copy could not take them stays where it was, with
// them, as an item changed after its copy stays, and the row says so; the rest moves.
class TransferTagsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aMoveKeepsWhatItsCopyCannotTagWithTheTags_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("reason");
        const QString alone = QStringLiteral("“a.txt” wasn’t moved because the destination can’t hold its tags, comments or "
                                             "other extended attributes; it stays where it was, and its copy stands there without them.");
        const QString inside = QStringLiteral("“t” was moved except for 1 item whose tags, comments or other "
                                              "extended attributes the destination can’t hold, which stays where it was: “a.txt”.");
        QTest::newRow("a tagged file, queued") << false << true << alone;
        QTest::newRow("a tagged file in a folder, queued") << true << true << inside;
        QTest::newRow("a tagged file in a folder, outside the queue") << true << false << inside;
    }
    void aMoveKeepsWhatItsCopyCannotTagWithTheTags()
    {
        QFETCH(bool, inFolder);
        QFETCH(bool, queued);
        QFETCH(QString, reason);
        const ScratchVolume volume(ScratchVolume::Kind::noExtendedAttributes);
        if (!volume.isMounted())
            QSKIP(qPrintable(volume.skipReason()));
        TempTree tree;
        const QString tagged = tree.makeFile(QStringLiteral("t/a.txt"), "tagged");
        tree.makeFile(QStringLiteral("t/b.txt"), "plain");
        if (!tag(tagged))
            QSKIP("the temporary folder's file system keeps no extended attributes");
        const QString source = inFolder ? tree.path(QStringLiteral("t")) : tagged;
        // The target names the moved item itself, not the folder that receives it.
        const QString target = volume.path() + (inFolder ? QStringLiteral("/t") : QStringLiteral("/a.txt"));
        QString said;
        if (queued) {
            TransferQueue queue;
            const auto job = TransferJob::make(TransferKind::move, QUrl::fromLocalFile(source), QUrl::fromLocalFile(target),
                                               ConflictPolicy::skip);
            const TransferJob done = runJob(queue, job);
            // The job as a whole counts as failed even in the folder row, where b.txt did move.
            QCOMPARE(done.status.description(), QStringLiteral("failed(changedAfterCopy)"));
            said = QueueTexts::failureReason(done);
        } else {
            try {
                FileOps::moveNoReplace(source, target);
                // Reached only if the move returns without throwing; QFAIL then leaves the test
                // function at once.
                QFAIL("the move took the tagged file away");
            } catch (const SourceKeptError &error) {
                said = error.message();
            }
        }

        QCOMPARE(said, reason);
        QCOMPARE(tagsOf(tagged), tags);
        QCOMPARE(readFile(tagged), QByteArray("tagged"));
        // The copy's content did arrive: the tagged file now stands in both places, and only the
        // source has the tags.
        QCOMPARE(readFile(inFolder ? target + QStringLiteral("/a.txt") : target), QByteArray("tagged"));
        if (inFolder) {
            QVERIFY(!tree.exists(QStringLiteral("t/b.txt")));
            QCOMPARE(readFile(target + QStringLiteral("/b.txt")), QByteArray("plain"));
        }
    }
};

PELK_TEST_CLASS(TransferTagsTest)
#include "TransferTagsTest.moc"
