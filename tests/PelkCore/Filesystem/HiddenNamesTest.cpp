/*
 * Checks that a folder's .hidden list follows an item when it is renamed or moved. The carry rows
 * write the lists, rename the file on disk, call HiddenNames::carry and compare both lists byte
 * for byte, while an inotify watch counts how often the list in folder a was replaced. A last test
 * takes the same path through the local driver's rename.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Filesystem/HiddenNames.h"
#include "Filesystem/LocalFilesystemDriver.h"
#include "Filesystem/FilesystemActor.h"
#include "Filesystem/FilesystemCache.h"
#include "Platform/BlockingWait.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// Stands for "no .hidden file", which the rows must tell apart from a list that exists but is
// empty. writeList skips it and listOf returns it.
const QByteArray kAbsent = QByteArrayLiteral("<absent>");

void writeList(PelkTest::TempTree &tree, const QString &folder, const QByteArray &list)
{
    if (list != kAbsent)
        tree.makeFile(folder + QStringLiteral("/.hidden"), list);
}

QByteArray listOf(const PelkTest::TempTree &tree, const QString &folder)
{
    return tree.exists(folder + QStringLiteral("/.hidden")) ? tree.read(folder + QStringLiteral("/.hidden")) : kAbsent;
}

// How often a folder's .hidden is put in place (each whole rewrite renames one in), counted by
// the kernel while work runs.
class ListRewrites
{
public:
    // Counting starts here, so build it after the lists are written and before the work to be
    // measured. IN_MOVED_TO sees a list renamed into place and IN_CLOSE_WRITE one written
    // directly; non-blocking mode lets count() stop once the queue is empty.
    explicit ListRewrites(const QString &folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~ListRewrites() { ::close(m_fd); }

    // Reading takes the events out of the queue, so a second call would count only what happened
    // since the first.
    int count() const
    {
        int found = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return found;
            // Records vary in length: a fixed header, then len bytes of name padded with zeros.
            // For ".hidden" that is 16 + 16 bytes, so the next record starts 32 bytes on.
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event about the folder itself has no name and len 0. Building the QByteArray
                // from the pointer stops at the first zero byte, which leaves the padding out of
                // the comparison.
                if (event->len > 0 && QByteArray(event->name) == ".hidden")
                    ++found;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

} // namespace

class HiddenNamesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A move takes the item's line along: out of the old name, into the new one; every other
    // byte of either list stays, and a folder's list is rewritten at most once.
    void carry_data()
    {
        // The values in each row must follow this column order. The After columns hold the exact
        // bytes expected, and aRewrites covers folder a only; nothing counts the rewrites in b.
        QTest::addColumn<QByteArray>("aList");
        QTest::addColumn<QByteArray>("bList");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("aAfter");
        QTest::addColumn<QByteArray>("bAfter");
        QTest::addColumn<int>("aRewrites");

        // The last line has no newline, so one is added before notes.txt is appended. The \r\n
        // after "keep me" has to survive as it is.
        QTest::newRow("hidden, renamed") << QByteArray("keep me\r\nplan.txt\nother.txt") << kAbsent << "a/plan.txt"
                                         << "a/notes.txt" << QByteArray("keep me\r\nother.txt\nnotes.txt\n") << kAbsent << 1;
        // Both copies of the old name go, but the new name is added once, at the end.
        QTest::newRow("listed twice") << QByteArray("plan.txt\nx\nplan.txt\n") << kAbsent << "a/plan.txt" << "a/p.txt"
                                      << QByteArray("x\np.txt\n") << kAbsent << 1;
        QTest::newRow("visible, renamed") << QByteArray("other.txt\n") << kAbsent << "a/plan.txt" << "a/notes.txt"
                                          << QByteArray("other.txt\n") << kAbsent << 0;
        QTest::newRow("no list at all") << kAbsent << kAbsent << "a/plan.txt" << "a/notes.txt" << kAbsent << kAbsent << 0;
        // The moved item was visible, so a leftover line must not hide it under its new name. The
        // list ends up empty but the file stays, hence an empty array and not kAbsent.
        QTest::newRow("a stale line for the new name") << QByteArray("notes.txt\n") << kAbsent << "a/plan.txt"
                                                       << "a/notes.txt" << QByteArray() << kAbsent << 1;
        // Folder b has no list yet, so carrying the line over has to create one.
        QTest::newRow("hidden, moved to another folder") << QByteArray("x\nplan.txt\n") << kAbsent << "a/plan.txt"
                                                         << "b/plan.txt" << QByteArray("x\n") << QByteArray("plan.txt\n") << 1;
        QTest::newRow("moved and renamed") << QByteArray("plan.txt\n") << QByteArray("y") << "a/plan.txt" << "b/p.txt"
                                           << QByteArray() << QByteArray("y\np.txt\n") << 1;
        // Nothing in a names the item, so its list is left alone with 0 rewrites; only the stale
        // line in b goes.
        QTest::newRow("visible, moved onto a stale line") << QByteArray("x\n") << QByteArray("plan.txt\nz\n")
                                                          << "a/plan.txt" << "b/plan.txt" << QByteArray("x\n")
                                                          << QByteArray("z\n") << 0;
        // Through a link to the same folder: one list, one rewrite, nothing lost.
        QTest::newRow("one folder by two paths") << QByteArray("keep\nplan.txt\n") << kAbsent << "a/plan.txt"
                                                 << "link-to-a/notes.txt" << QByteArray("keep\nnotes.txt\n") << kAbsent << 1;
    }

    void carry()
    {
        QFETCH(QByteArray, aList);
        QFETCH(QByteArray, bList);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, aAfter);
        QFETCH(QByteArray, bAfter);
        QFETCH(int, aRewrites);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a/plan.txt"), "plan");
        tree.makeDir(QStringLiteral("b"));
        tree.makeLink(QStringLiteral("link-to-a"), tree.path(QStringLiteral("a")));
        writeList(tree, QStringLiteral("a"), aList);
        writeList(tree, QStringLiteral("b"), bList);
        // The file itself moves first, since carry is only expected to bring the lists up to date.
        // Through link-to-a the file lands back in folder a.
        QVERIFY(QFile::rename(tree.path(from), tree.path(to)));
        // Placed after the set-up writes, which would otherwise be counted as rewrites.
        const ListRewrites rewrites(tree.path(QStringLiteral("a")));
        HiddenNames::carry(tree.path(from), tree.path(to));
        QCOMPARE(listOf(tree, QStringLiteral("a")), aAfter);
        QCOMPARE(listOf(tree, QStringLiteral("b")), bAfter);
        QCOMPARE(rewrites.count(), aRewrites);
    }

    // The file list's rename goes through the local driver: a hidden item stays hidden under
    // its new name, and the next item made under the old name is not hidden by a stale line.
    void driverRenameKeepsTheItemHidden()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("secret.txt"), "s");
        HiddenNames::setListed(file, true);
        FilesystemCache cache;
        FilesystemActor actor(cache);
        LocalFilesystemDriver driver(actor);
        const QUrl renamed = blockingWait(driver.rename(QUrl::fromLocalFile(file), QStringLiteral("renamed.txt")));
        QVERIFY(HiddenNames::isListed(renamed.toLocalFile()));
        // Takes the old name again. Had the rename left the line "secret.txt" behind, this new
        // file would be hidden from the start.
        tree.makeFile(QStringLiteral("secret.txt"), "a new, unrelated file");
        QVERIFY(!HiddenNames::isListed(file));
        QCOMPARE(tree.read(QStringLiteral(".hidden")), QByteArray("renamed.txt\n"));
    }
};

PELK_TEST_CLASS(HiddenNamesTest)
#include "HiddenNamesTest.moc"
