#include "TestRegistry.h"
#include "SpawnedProcess.h"
#include "TempTree.h"

#include "Platform/FileManagerReveal.h"
#include "Platform/FileNameCodec.h"
#include "Views/Navigation/BreadcrumbChipMenu.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <csignal>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// Separators become "--", so a single list comparison checks the entries, their order and their
// grouping.
QStringList entryTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Matches the whole text and gives null when no entry has it, so a caller that triggers the result
// relies on the entry being there.
QAction *entry(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Stands in for the desktop's file manager on a private session bus.
class FileManagerStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Both fields hold the arguments of the latest call only; a second call overwrites them.
    QStringList shown;
    QString startupId;

public Q_SLOTS:
    // Q_SCRIPTABLE makes the slot visible to a registration with ExportScriptableSlots. The
    // parameter types give the D-Bus signature, an array of strings and a string, which the
    // caller's message has to match.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startup)
    {
        shown = uris;
        startupId = startup;
        // Emitted last, so both fields are already set when a waiting spy wakes up.
        Q_EMIT called();
    }

Q_SIGNALS:
    // Stays inside the process: the object is registered with its scriptable slots, not its
    // signals.
    void called();
};

} // namespace

// A chip's menu entries under each condition, what they copy, and the reveal going to the
// desktop's file manager.
class BreadcrumbChipMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void projectRootEntryOnlyWhenTheRootDiffers()
    {
        TempTree tree;
        // An empty .git folder is enough to make proj a git root. It has to be on disk before
        // gather runs.
        tree.makeDir(QStringLiteral("proj/.git"));
        const QString source = tree.makeDir(QStringLiteral("proj/src"));
        BreadcrumbChipMenu::Actions actions;
        QList<QUrl> went;
        // Only navigate is set. With openInNewTab left empty, the lists below have no "Open in New
        // Tab".
        actions.navigate = [&went](const QUrl &url) { went << url; };

        const BreadcrumbSegment sourceChip{QStringLiteral("src"), QUrl::fromLocalFile(source)};
        const BreadcrumbChipMenu::Facts sourceFacts = BreadcrumbChipMenu::gather(sourceChip.url);
        QMenu menu;
        BreadcrumbChipMenu::fill(&menu, sourceChip, LocationScope::local(), sourceFacts, actions);
        const QString jump = QStringLiteral("Jump to git root (proj)");
        // The jump forms a group of its own, hence a separator on each side of it.
        QCOMPARE(entryTexts(menu), (QStringList{"Copy Path", "Copy as URL", "--", jump, "--", "Reveal in the file manager"}));
        entry(menu, jump)->trigger();
        // Comparing the whole list also shows that the callback ran exactly once.
        QCOMPARE(went, (QList<QUrl>{QUrl::fromLocalFile(tree.path(QStringLiteral("proj")))}));

        // At the root itself there is nowhere to jump.
        const BreadcrumbSegment rootChip{QStringLiteral("proj"), QUrl::fromLocalFile(tree.path(QStringLiteral("proj")))};
        QMenu rootMenu;
        BreadcrumbChipMenu::fill(&rootMenu, rootChip, LocationScope::local(), BreadcrumbChipMenu::gather(rootChip.url), actions);
        // Without the jump its separator goes too: one "--" is left, not two in a row.
        QCOMPARE(entryTexts(rootMenu), (QStringList{"Copy Path", "Copy as URL", "--", "Reveal in the file manager"}));
    }

    void newTabEntryOnlyWhenOffered()
    {
        const BreadcrumbSegment chip{QStringLiteral("tmp"), QUrl::fromLocalFile(QStringLiteral("/tmp"))};
        BreadcrumbChipMenu::Actions actions;
        QUrl opened;
        actions.openInNewTab = [&opened](const QUrl &url) { opened = url; };
        QMenu menu;
        // Empty facts keep the result independent of what /tmp holds on the machine that runs the
        // test.
        BreadcrumbChipMenu::fill(&menu, chip, LocationScope::local(), {}, actions);
        QCOMPARE(entryTexts(menu), (QStringList{"Copy Path", "Copy as URL", "Open in New Tab", "--", "Reveal in the file manager"}));
        entry(menu, QStringLiteral("Open in New Tab"))->trigger();
        QCOMPARE(opened, chip.url);
    }

    void remoteChipHasNoRootAndNoReveal()
    {
        // The space is encoded as %20 so that the two copy entries give different results: the
        // path decodes it, the URL keeps it.
        const QUrl remote(QStringLiteral("pelk-sftp://0F0F0F0F-0000-0000-0000-000000000001/srv/my%20site"));
        const BreadcrumbSegment chip{QStringLiteral("my site"), remote};
        // A git root is handed over on purpose, to show that a remote scope drops the jump even
        // when the facts contain one.
        WorkspaceDetection::Root root{QUrl::fromLocalFile(QStringLiteral("/srv")), WorkspaceDetection::Root::Kind::Git};
        QMenu menu;
        BreadcrumbChipMenu::fill(&menu, chip, LocationScope::of(remote), {root, true}, {});
        QCOMPARE(entryTexts(menu), (QStringList{"Copy Path", "Copy as URL"}));
        entry(menu, QStringLiteral("Copy Path"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/srv/my site"));
        entry(menu, QStringLiteral("Copy as URL"))->trigger();
        // The copied URL is the chip's own, fully encoded and with no slash added.
        QCOMPARE(QGuiApplication::clipboard()->text(), remote.toString(QUrl::FullyEncoded));
    }

    void copyAsURLEndsFoldersWithASlash()
    {
        TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("with space"));
        const QUrl url = QUrl::fromLocalFile(folder);
        const BreadcrumbChipMenu::Facts facts = BreadcrumbChipMenu::gather(url);
        QVERIFY(facts.isFolder);
        // The expected text is built without urlText: "/" is exempt from the encoding, so only the
        // names are escaped ("with space" becomes with%20space), and one slash is added at the
        // end.
        QCOMPARE(BreadcrumbChipMenu::urlText(url, LocationScope::local(), facts),
                 QStringLiteral("file://") + QString::fromUtf8(QUrl::toPercentEncoding(folder, "/")) + QLatin1Char('/'));
        const QUrl missing = QUrl::fromLocalFile(tree.path(QStringLiteral("gone")));
        // Nothing named "gone" was created, so gather does not report a folder and the URL ends in
        // the bare name.
        QVERIFY(!BreadcrumbChipMenu::urlText(missing, LocationScope::local(), BreadcrumbChipMenu::gather(missing)).endsWith(QLatin1Char('/')));
    }

    // A folder whose name is not UTF-8: its chips lead to it by its bytes, it is known as a
    // folder, its URL keeps the bytes percent-encoded and Copy Path gives the shown text.
    void aFolderNamedInBytesThatAreNotUtf8()
    {
        TempTree tree;
        // The byte E9 would open a three-byte sequence in UTF-8, but the name ends there, so it
        // cannot be decoded.
        const QString folder = tree.makeRawDir("d\xe9");
        const QUrl url = FileNameCodec::fileUrl(folder);
        const QList<BreadcrumbSegment> chips = BreadcrumbPath::segments(url, LocationScope::local(), QStringLiteral("/nowhere"));
        QCOMPARE(chips.last().url, url);
        // The label shows the replacement character for the bad byte, while the URL compared above
        // still leads to the real folder.
        QCOMPARE(chips.last().label, QStringLiteral("d\uFFFD"));

        const BreadcrumbChipMenu::Facts facts = BreadcrumbChipMenu::gather(url);
        QVERIFY(facts.isFolder);
        // Only the end is compared, as the temporary folder's own path varies. %E9 is the original
        // byte; a name decoded first would have given %EF%BF%BD.
        QVERIFY(BreadcrumbChipMenu::urlText(url, LocationScope::local(), facts).endsWith(QStringLiteral("/d%E9/")));
        QMenu menu;
        BreadcrumbChipMenu::fill(&menu, chips.last(), LocationScope::local(), facts, {});
        entry(menu, QStringLiteral("Copy Path"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), FileNameCodec::display(folder));
    }

    void revealAsksTheDesktopsFileManager()
    {
        PelkTest::SpawnedProcess bus;
        PelkTest::SpawnedProcess::Options options;
        options.errors = PelkTest::SpawnedProcess::Stream::null;
        options.parentDeathSignal = SIGTERM; // the bus never outlives its test, and removes its socket
        // With --nofork the daemon stays the process that was spawned, so terminate reaches it.
        // --print-address=1 writes the bus address to standard output, where it is read next.
        if (!bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                                                       QStringLiteral("--print-address=1")},
                       options))
            QSKIP("dbus-daemon is not installed");
        const QString address = QString::fromUtf8(bus.readLine(10000)).trimmed();
        QVERIFY(!address.isEmpty());
        {
            // Two named connections make the request travel over the bus as it would between two
            // programs. The inner block ends the QDBusConnection objects before the names are
            // disconnected, because Qt keeps a connection open while such an object still refers
            // to it.
            QDBusConnection manager = QDBusConnection::connectToBus(address, QStringLiteral("pelk-test-file-manager"));
            QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("pelk-test-client"));
            QVERIFY(manager.isConnected() && client.isConnected());
            FileManagerStandIn standIn;
            // The object is registered before the service name, so the name never appears on the
            // bus without something behind it.
            QVERIFY(manager.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn, QDBusConnection::ExportScriptableSlots));
            QVERIFY(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
            QSignalSpy called(&standIn, &FileManagerStandIn::called);
            const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/a b"));
            // Only local files are revealed: the remote location is left out.
            FileManagerReveal::reveal({folder, QUrl(QStringLiteral("pelk-sftp://x/y"))}, client);
            QVERIFY(called.wait(10000));
            QCOMPARE(standIn.shown, (QStringList{QStringLiteral("file:///tmp/a%20b")}));
            QCOMPARE(standIn.startupId, QString());
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("pelk-test-file-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("pelk-test-client"));
        // Ends the daemon and waits for it here; the parent-death signal is only for a test
        // process that dies early.
        bus.terminate();
        QVERIFY(bus.waitForExit(5000));
    }
};

// The .moc include below is needed because the Q_OBJECT classes are defined in this source file;
// without it their meta-object code would be missing.
PELK_TEST_CLASS(BreadcrumbChipMenuTest)
#include "BreadcrumbChipMenuTest.moc"
