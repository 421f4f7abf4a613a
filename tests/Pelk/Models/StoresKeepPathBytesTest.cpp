/*
 * Checks that a folder path survives being stored and read back without losing a byte, for each
 * store in one table. Each store has a small function that writes the path, reads it back from
 * where it was kept, and returns what it found together with the file used. The data-driven test
 * makes a real folder, picks the function by the row's store name and compares encoded bytes; for
 * stores that keep plain text it also looks for the path in the file. Stores backed by the
 * standard user defaults share one process-wide object, so it is reset around every test and
 * flushed before it is reloaded.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "ModelTestSupport.h"

#include "Git/Discovery/RepoFolderURL.h"
#include "Git/Discovery/RepoListStore.h"
#include "Models/AppState/AppState.h"
#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Models/Connections/ConnectionStore.h"
#include "Models/Launcher/RecentPathsStore.h"
#include "Models/Permissions/BookmarkStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Repositories/RepoDiscoverySettings.h"
#include "Models/Sidebar/FavoritesStore.h"
#include "Models/Terminal/ShellHistory.h"
#include "Models/TrashLog/TrashLog.h"
#include "Models/Workspaces/WorkspaceStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/UserDefaults.h"
#include "Remotes/SFTP/SFTPPartials.h"
#include "Search/SmartFolderStore.h"
#include "Transfers/TransferQueueFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

#include <cstdio>
#include <sys/stat.h>

using namespace Pelk;
using PelkTest::TempTree;

namespace {

// What a store read back after a restart, and the file it was kept in.
struct ReadBack
{
    // On failure this holds an empty string, a wrong value or a message in parentheses. None of
    // them equals the path under test, so the caller's one comparison catches every case.
    QString path;
    QString file;
};

using RoundTrip = std::function<ReadBack(const QString &path, const TempTree &tree)>;

// A URL that is not a local file gives an empty string, which then fails the byte comparison
// instead of passing as some other text.
QString pathOf(const QUrl &url)
{
    return url.isLocalFile() ? FileNameCodec::localPath(url) : QString();
}

// The standard user defaults read again from their file, as the next start reads them.
QString restartDefaults()
{
    UserDefaults &defaults = UserDefaults::standard();
    // The flush must come before the reload: the reload takes its values from the file, so a value
    // still only in memory would be missed.
    defaults.flush();
    defaults.reload();
    return defaults.filePath();
}

// The inner block destroys the writing log before a second one opens the same file, so the answer
// can only come from disk. An empty log gives a default record through value(0), not an
// out-of-range access.
ReadBack trashLog(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/trash_log.json"));
    {
        TrashLog log(file);
        log.record({FileNameCodec::fileUrl(path)});
    }
    return {TrashLog(file).records().value(0).originalPath, file};
}

ReadBack lastPanePaths(const QString &path, const TempTree &)
{
    {
        // This AppState must be gone before the defaults are reloaded; the second one below then
        // starts from what persistPanePaths left behind.
        AppState app(PelkTest::windowStores());
        app.panes().at(0)->activeTab()->navigate(FileNameCodec::fileUrl(path));
        app.persistPanePaths();
    }
    const QString file = restartDefaults();
    AppState restarted(PelkTest::windowStores());
    return {pathOf(restarted.panes().at(0)->activeTab()->url()), file};
}

ReadBack lastPaneTabs(const QString &path, const TempTree &tree)
{
    {
        AppState app(PelkTest::windowStores());
        PaneState *pane = app.panes().at(0);
        pane->activeTab()->navigate(FileNameCodec::fileUrl(tree.root()));
        pane->newTab(FileNameCodec::fileUrl(path));
        // The first tab, at the tree's root, is made active again so that the path under test sits
        // in a background tab. It can then come back only through the saved list of tabs, not
        // through the active tab's location.
        pane->setActiveTabID(pane->tabs().at(0)->id());
        app.persistPanePaths();
    }
    const QString file = restartDefaults();
    AppState restarted(PelkTest::windowStores());
    const QList<TabState *> tabs = restarted.panes().at(0)->tabs();
    // Exactly two tabs must return. With any other count the path is reported as empty, so a lost
    // or doubled tab fails too.
    return {tabs.size() == 2 ? pathOf(tabs.at(1)->url()) : QString(), file};
}

// The workspace is saved from a live AppState whose first pane shows the path, then read by a new
// store as the first tab of the first pane of the first snapshot. Each value(0) turns a missing
// level into an empty path.
ReadBack workspaces(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/workspaces.json"));
    {
        AppState app(PelkTest::windowStores());
        app.panes().at(0)->activeTab()->navigate(FileNameCodec::fileUrl(path));
        WorkspaceStore store(file);
        store.save(QStringLiteral("Work"), app);
    }
    const WorkspaceStore restarted(file);
    return {restarted.snapshots().value(0).panes.value(0).tabPaths.value(0), file};
}

ReadBack recentPaths(const QString &path, const TempTree &)
{
    // The recording store is a temporary that ends with this statement, so it is gone before the
    // defaults are read again.
    RecentPathsStore(UserDefaults::standard(), PreferencesStore::shared()).record(FileNameCodec::fileUrl(path));
    const QString file = restartDefaults();
    const RecentPathsStore restarted(UserDefaults::standard(), PreferencesStore::shared());
    return {pathOf(restarted.paths().value(0)), file};
}

// A grant keeps its folder as the key and in its record: a folder put in its place since
// makes the grant stale, which only a record whose path kept its bytes can tell.
ReadBack bookmarks(const QString &path, const TempTree &)
{
    {
        BookmarkStore store;
        // The chooser answers at once with the folder under test, whatever it is asked, so
        // requestAccess needs no dialog.
        store.setFolderChooser([path](const QUrl &, const QString &, const QString &) {
            return std::optional<QUrl>(FileNameCodec::fileUrl(path));
        });
        store.requestAccess(FileNameCodec::fileUrl(path));
    }
    const QString file = restartDefaults();
    BookmarkStore restarted;
    // The granted paths are taken before the folder is replaced, so the staleness check below
    // cannot influence them.
    const QList<QString> granted = restarted.grantedPaths().values();
    const QByteArray bytes = FileNameCodec::encode(path);
    // The raw bytes go straight to the system calls, so a name that is not UTF-8 is matched
    // exactly. Renaming keeps the old folder in existence, so the new directory is a different one
    // with an inode of its own.
    const QByteArray aside = bytes + ".moved";
    if (::rename(bytes.constData(), aside.constData()) != 0 || ::mkdir(bytes.constData(), 0755) != 0)
        return {QStringLiteral("(could not replace the folder)"), file};
    restarted.refreshStaleBookmarks();
    // The stale set must hold exactly this path: an empty set, a differently spelled path or an
    // additional one all fail.
    if (restarted.stalePaths() != QSet<QString>{path})
        return {QStringLiteral("(the replaced folder's grant is not stale)"), file};
    return {granted.size() == 1 ? granted.first() : QString(), file};
}

ReadBack pathPreferences(const QString &path, const TempTree &)
{
    using Getter = QString (PreferencesStore::*)() const;
    using Setter = void (PreferencesStore::*)(const QString &);
    // Getter and setter pairs let one loop write and another check every path preference. A new
    // path preference is covered by adding its pair here.
    const std::pair<Getter, Setter> keys[] = {
        {&PreferencesStore::launchFolderCustomPath, &PreferencesStore::setLaunchFolderCustomPath},
        {&PreferencesStore::templatesFolderPath, &PreferencesStore::setTemplatesFolderPath},
        {&PreferencesStore::editorCustomPath, &PreferencesStore::setEditorCustomPath},
        {&PreferencesStore::terminalCustomPath, &PreferencesStore::setTerminalCustomPath},
        {&PreferencesStore::mergeToolCustomPath, &PreferencesStore::setMergeToolCustomPath},
        {&PreferencesStore::imageViewerCustomPath, &PreferencesStore::setImageViewerCustomPath},
    };
    {
        PreferencesStore preferences;
        for (const auto &[get, set] : keys)
            (preferences.*set)(path);
    }
    const QString file = restartDefaults();
    const PreferencesStore restarted;
    for (const auto &[get, set] : keys) {
        // The first preference that differs is returned as it was read, so the caller's comparison
        // fails on the altered value itself.
        if ((restarted.*get)() != path)
            return {(restarted.*get)(), file};
    }
    return {path, file};
}

ReadBack repositoryRoots(const QString &path, const TempTree &)
{
    // The roots are one text with a root on each line. The path goes second, after "~/", so this
    // also shows that the split at the line break leaves it whole.
    PreferencesStore().setRepoDiscoveryRoots(QStringLiteral("~/\n") + path);
    const QString file = restartDefaults();
    const QList<QUrl> roots = RepoDiscoverySettings::roots(PreferencesStore());
    return {roots.size() == 2 ? RepoFolderURL::pathOf(roots.at(1)) : QString(), file};
}

ReadBack identityFile(const QString &path, const TempTree &tree)
{
    const QString folder = tree.path(QStringLiteral("store"));
    const QString service = QStringLiteral("dev.pelk.test.stored-paths");
    {
        ConnectionStore store(folder, service, &AWSProfileDiscovery::shared(), &SSHConfigDiscovery::shared());
        Connection connection{QUuid::createUuid(), QStringLiteral("box"), ConnectionKind::sftp};
        connection.sftpHost = QStringLiteral("box");
        connection.sftpIdentityPath = path;
        // The add is waited for inside the block, so it has finished before the store is destroyed
        // and a new one reads the same folder.
        blockingWait(store.add(connection, std::nullopt));
    }
    const ConnectionStore restarted(folder, service, &AWSProfileDiscovery::shared(), &SSHConfigDiscovery::shared());
    return {restarted.connections().value(0).sftpIdentityPath.value_or(QString()), restarted.filePath()};
}

ReadBack sftpPartial(const QString &path, const TempTree &)
{
    const QString record = SFTPPartials::recordFile(QStringLiteral("download"), QStringLiteral("me@box:22"),
                                                    QStringLiteral("/srv/file"), path + QStringLiteral("/file"));
    SFTPPartials::save(record, SFTPPartialRecord{path + QStringLiteral("/.pelk-partial-1"), 5, QStringLiteral("stamp")});
    // The stored partial is a file inside the folder, so its name has to come off again:
    // "/.pelk-partial-1" is 16 characters, and what remains is the folder's path.
    const QString partial = SFTPPartials::load(record).value_or(SFTPPartialRecord{}).partial;
    return {partial.chopped(int(qstrlen("/.pelk-partial-1"))), record};
}

ReadBack shellHistory(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/shell_history.jsonl"));
    ShellHistory::append(file, HistoryRecord{QStringLiteral("make"), path, 1000});
    // The record was just appended, so it is the last one of the tail.
    const ShellHistory::Tail tail = ShellHistory::readTail(file, 10);
    return {tail.records.empty() ? QString() : tail.records.back().cwd, file};
}

ReadBack favourites(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/favorites.json"));
    {
        FavoritesStore store(file);
        store.add(FileNameCodec::fileUrl(path));
        store.flush();
    }
    return {pathOf(FavoritesStore(file).favorites().last().url), file};
}

ReadBack smartFolders(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/smart-folders.json"));
    SmartFolder folder{QUuid::createUuid(), QStringLiteral("Reports"), {}, {}};
    folder.query.text = QStringLiteral("report");
    folder.query.scope = SearchScope::folders({FileNameCodec::fileUrl(path)});
    blockingWait(SmartFolderStore(file).upsert(folder));
    const QList<SmartFolder> read = blockingWait(SmartFolderStore(file).all());
    // The pointer refers into the list held in read, so that list must stay a named local until
    // the URL has been taken. It is null when the scope is of another kind.
    const auto *folders = read.isEmpty() ? nullptr : std::get_if<SearchScope::Folders>(&read.first().query.scope.value());
    return {folders ? pathOf(folders->urls.value(0)) : QString(), file};
}

ReadBack repositoryList(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/repos-manual.json"));
    {
        RepoListStore<ManualRepoEntry> store(file);
        store.add(ManualRepoEntry{RepoFolderURL::fromPath(path), QDateTime::currentDateTimeUtc()});
    }
    return {RepoFolderURL::pathOf(RepoListStore<ManualRepoEntry>(file).urls().value(0)), file};
}

ReadBack transferQueue(const QString &path, const TempTree &tree)
{
    const QString file = tree.path(QStringLiteral("store/transfer_queue.json"));
    TransferJob job;
    job.id = QUuid::createUuid();
    job.source = FileNameCodec::fileUrl(path);
    // The destination differs from the source by " copy", so a queue that mixed up the two fields
    // would return the wrong path.
    job.destination = FileNameCodec::fileUrl(path + QStringLiteral(" copy"));
    TransferQueueFile(file).save({job});
    return {pathOf(TransferQueueFile(file).load().value(0).source), file};
}

// A store and whether it keeps paths as text (the others keep file URLs, bytes percent-encoded).
struct Store
{
    RoundTrip roundTrip;
    // True unless an entry says otherwise: {trashLog} leaves it alone, {favourites, false} turns
    // it off and with it the search for the path in the file.
    bool keepsPathText = true;
};

// The table is built on the first call and then shared. Its keys serve both as test row names and
// as the lookup back to the function, so adding an entry is enough to test another store.
const QHash<QString, Store> &stores()
{
    static const QHash<QString, Store> table{
        {QStringLiteral("trash log"), {trashLog}},
        {QStringLiteral("lastPanePaths"), {lastPanePaths}},
        {QStringLiteral("lastPaneTabs"), {lastPaneTabs}},
        {QStringLiteral("workspaces"), {workspaces}},
        {QStringLiteral("recentPaths"), {recentPaths}},
        {QStringLiteral("folder grants"), {bookmarks}},
        {QStringLiteral("path preferences"), {pathPreferences}},
        {QStringLiteral("repository roots"), {repositoryRoots}},
        {QStringLiteral("SSH identity file"), {identityFile}},
        {QStringLiteral("SFTP partial"), {sftpPartial}},
        {QStringLiteral("terminal history"), {shellHistory}},
        {QStringLiteral("favourites"), {favourites, false}},
        {QStringLiteral("smart folders"), {smartFolders, false}},
        {QStringLiteral("repository list"), {repositoryList, false}},
        {QStringLiteral("transfer queue"), {transferQueue, false}},
    };
    return table;
}

// Every text in a JSON document (keys too), or in each line of a JSON-lines file.
void collectTexts(const QJsonValue &value, QStringList &texts)
{
    if (value.isString()) {
        texts << value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            collectTexts(item, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            texts << it.key();
            collectTexts(it.value(), texts);
        }
    }
}

// The file is parsed, not searched as raw bytes, so JSON escapes are undone before comparing.
// Single lines are tried for JSON-lines files and the whole for a document spread over several
// lines; text that does not parse gives an empty object and adds nothing.
bool fileHolds(const QString &file, const QString &text)
{
    QStringList texts;
    for (const QByteArray &line : PelkTest::readFile(file).split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        collectTexts(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), texts);
    }
    const QJsonDocument whole = QJsonDocument::fromJson(PelkTest::readFile(file));
    collectTexts(whole.isArray() ? QJsonValue(whole.array()) : QJsonValue(whole.object()), texts);
    // A substring is enough because the path may be part of a longer text, as in the "~/" roots
    // list or the partial's file name.
    return std::any_of(texts.cbegin(), texts.cend(), [&text](const QString &t) { return t.contains(text); });
}

} // namespace

class StoresKeepPathBytesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each data row as well, so values written by one store's row cannot
    // reach the next.
    void init() { PelkTest::resetStandardDefaults(); }
    void cleanup() { PelkTest::resetStandardDefaults(); }

    // Every store keeps a folder's path through a restart byte for byte: a name that is not
    // UTF-8 (x\xe9) as well as the "x?" it was once written as, and a UTF-8 name; a path
    // that is valid UTF-8 is written as it stands, as earlier versions wrote it, so their
    // values read the same.
    void aPathComesBackByteForByte_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QByteArray>("name");
        // A hash has no stable order, so the names are sorted to keep the rows in the same order
        // on every run. Fifteen stores with three names each give 45 rows.
        QStringList names = stores().keys();
        names.sort();
        for (const QString &store : std::as_const(names)) {
            for (const char *name : {"x\xe9", "x?", "x\xc3\xa9"}) {
                // The row title needs printable text, so the raw name is decoded and turned into
                // its display form; the column keeps the bytes themselves.
                const QString shown = FileNameCodec::display(FileNameCodec::decode(name));
                QTest::addRow("%s, %s", qPrintable(store), qPrintable(shown)) << store << QByteArray(name);
            }
        }
    }

    void aPathComesBackByteForByte()
    {
        QFETCH(QString, store);
        QFETCH(QByteArray, name);
        TempTree tree;
        // The file-backed stores put their files in this folder, so it is made before any of them
        // runs.
        tree.makeDir(QStringLiteral("store"));
        tree.makeRawDir("dir " + name);
        // The name stands both inside a parent component and as the last one, such as "dir x?/x?",
        // so damage at either place shows. The parent is made first, on the line above.
        const QString path = tree.makeRawDir("dir " + name + "/" + name);
        const ReadBack read = stores().value(store).roundTrip(path, tree);
        // Both sides are compared as file name bytes, the form in which the system would look the
        // folder up.
        QCOMPARE(FileNameCodec::encode(read.path), FileNameCodec::encode(path));
        // A path with escaped bytes cannot stand in the file as plain text, so for x\xe9 only the
        // round trip counts.
        if (stores().value(store).keepsPathText && !FileNameCodec::hasEscapedBytes(path))
            QVERIFY2(fileHolds(read.file, path), PelkTest::readFile(read.file).constData());
    }

    // Two downloads into folders whose names differ only in a byte that is not UTF-8 keep
    // records of their own, so neither continues the other's partial.
    void partialRecordsOfLookalikeTargetsDiffer()
    {
        // Everything but the target is held fixed, so a difference between two record files can
        // only come from the target's bytes.
        const auto record = [](const QByteArray &target) {
            return SFTPPartials::recordFile(QStringLiteral("download"), QStringLiteral("me@box:22"),
                                            QStringLiteral("/srv/file"), FileNameCodec::decode(target));
        };
        QVERIFY(record("/tmp/x\xe9/file") != record("/tmp/x?/file"));
        // The bytes EF BF BD are U+FFFD, the character a lossy UTF-8 decoder puts in place of a
        // bad byte, so such a decoder would make these two targets one.
        QVERIFY(record("/tmp/x\xe9/file") != record("/tmp/x\xef\xbf\xbd/file"));
        // The same target must give the same record file each time, or a later download could not
        // find the partial it is to continue.
        QCOMPARE(record("/tmp/x\xe9/file"), record("/tmp/x\xe9/file"));
    }
};

PELK_TEST_CLASS(StoresKeepPathBytesTest)
#include "StoresKeepPathBytesTest.moc"
