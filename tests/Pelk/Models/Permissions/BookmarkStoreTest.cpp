/*
 * Drives BookmarkStore through its folder chooser and looks at the result from two sides: through
 * the store's own queries and through the JSON object it keeps in UserDefaults under one key. The
 * chooser is replaced by lambdas that pick a folder, pick another one or cancel, so no dialog is
 * needed. Because a store loads its grants when it is made, tests that check loading write or keep
 * the defaults first and then construct a new store. init() resets the defaults before each test,
 * which keeps grants from leaking between them.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "../ModelTestSupport.h"

#include "Models/Permissions/BookmarkStore.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

namespace {
QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}
// The tests read and write this entry directly, to check the stored form without going through the
// store. It is an object with folder paths as keys and base64 text as values.
const QString key = QStringLiteral("ai.pelk.bookmarks.v1");
} // namespace

// Paths under test come from a temporary tree where a folder has to exist, and from the home
// folder or system paths where the rule itself is tested.
class BookmarkStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // The films folder is the desktop's videos folder, by the name the user's folder settings
    // give it; a setting that names the home folder itself falls back to "Videos".
    void theVideosFolderIsTheDesktops_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("name");
        QTest::newRow("no setting") << QByteArray() << "Videos";
        QTest::newRow("renamed") << QByteArray("XDG_VIDEOS_DIR=\"$HOME/Filme\"\n") << "Filme";
        QTest::newRow("the home folder") << QByteArray("XDG_VIDEOS_DIR=\"$HOME/\"\n") << "Videos";
    }
    void theVideosFolderIsTheDesktops()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, name);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        // An empty setting means that the settings file is absent, not that it is empty.
        if (setting.isEmpty()) {
            dirs.remove();
        } else {
            QVERIFY(QDir().mkpath(config));
            QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            dirs.write(setting);
            // Closed before the folders are asked for, so that the written text has left QFile's
            // buffer and can be read.
            dirs.close();
        }
        const QList<BookmarkStore::ProtectedFolder> folders = BookmarkStore::commonProtected();
        // Removed before the checks, because a failing QCOMPARE returns at once and would leave
        // the file for later tests.
        if (!setting.isEmpty())
            dirs.remove();
        QCOMPARE(folders.size(), 6);
        // The videos folder is the fifth of six, so a change of the list's order also breaks this
        // index.
        QCOMPARE(folders.at(4).name, name);
        QCOMPARE(folders.at(4).url, QUrl::fromLocalFile(QDir::homePath() + QLatin1Char('/') + name));
        QCOMPARE(folders.at(4).symbolName, QStringLiteral("film"));
    }

    void grantsCoverTheirFolderAndBelow()
    {
        TempTree tree;
        const QString documents = tree.makeDir(QStringLiteral("Documents"));
        tree.makeDir(QStringLiteral("Documents/Work"));
        tree.makeDir(QStringLiteral("DocumentsOld"));
        BookmarkStore store;
        // The root folder itself and system paths such as /usr/share are open without a grant; the
        // home folder is not.
        QVERIFY(store.hasAccess(url(QStringLiteral("/"))));
        QVERIFY(store.hasAccess(url(QStringLiteral("/usr/share/applications/x.desktop"))));
        QVERIFY(!store.hasAccess(url(QDir::homePath())));

        int asked = 0;
        store.setFolderChooser([&](const QUrl &, const QString &message, const QString &button) {
            ++asked;
            // QCOMPARE returns without a value when it fails, which a lambda returning an optional
            // cannot do. The inner lambda takes that return; a failure is still recorded and the
            // chooser still answers.
            [&] {
                QCOMPARE(message, QStringLiteral("Grant Pelk access to Documents"));
                QCOMPARE(button, QStringLiteral("Grant Access"));
            }();
            return std::optional<QUrl>(url(documents));
        });
        QVERIFY(store.requestAccess(url(documents)));
        QCOMPARE(asked, 1);
        QVERIFY(store.hasAccess(url(documents + QStringLiteral("/Work"))));
        // DocumentsOld begins with the same text as the granted Documents but is no folder below
        // it. A plain prefix comparison would let it in.
        QVERIFY(!store.hasAccess(url(tree.path(QStringLiteral("DocumentsOld")))));
        QVERIFY(store.requestAccess(url(documents + QStringLiteral("/Work")))); // covered: no chooser
        QCOMPARE(asked, 1);
        QCOMPARE(store.grantedPaths(), QSet<QString>{documents});

        // The stored object must have the granted path as its one key and a value that decodes
        // from base64 to something.
        const QJsonObject stored = UserDefaults::standard().value(key).toObject();
        QCOMPARE(stored.keys(), QStringList{documents});
        QVERIFY(!QByteArray::fromBase64(stored.value(documents).toString().toLatin1()).isEmpty());

        // A second store sees the grant through the defaults alone, and finds it fresh because the
        // folder has not changed.
        BookmarkStore reloaded;
        QCOMPARE(reloaded.grantedPaths(), QSet<QString>{documents});
        QVERIFY(reloaded.stalePaths().isEmpty());
    }

    // A grant of the root folder covers every folder below it.
    void rootGrantCoversEverything()
    {
        BookmarkStore store;
        // The root needs a case of its own: its path already ends in a slash, so a test for path
        // plus "/" would look for "//" and match nothing.
        store.setFolderChooser([](const QUrl &, const QString &, const QString &) {
            return std::optional<QUrl>(url(QStringLiteral("/")));
        });
        QVERIFY(store.requestAccess(url(QDir::homePath())));
        QVERIFY(store.hasAccess(url(QDir::homePath() + QStringLiteral("/Documents"))));
    }

    void cancelOrAnotherFolder()
    {
        TempTree tree;
        const QString asked = tree.makeDir(QStringLiteral("Asked"));
        const QString chosen = tree.makeDir(QStringLiteral("Chosen"));
        BookmarkStore store;
        // An empty optional is a cancelled dialog: the request fails and the key is not even
        // created.
        store.setFolderChooser([](const QUrl &, const QString &, const QString &) { return std::optional<QUrl>(); });
        QVERIFY(!store.requestAccess(url(asked), QStringLiteral("Please")));
        QVERIFY(!UserDefaults::standard().contains(key));

        store.setFolderChooser([&](const QUrl &, const QString &message, const QString &) {
            [&] { QCOMPARE(message, QStringLiteral("Please")); }();
            return std::optional<QUrl>(url(chosen));
        });
        // The user may pick a folder other than the one asked for. The request then succeeds, and
        // the grant is filed under the chosen folder.
        QVERIFY(store.requestAccess(url(asked), QStringLiteral("Please")));
        QCOMPARE(store.grantedPaths(), QSet<QString>{chosen});

        store.revokeAll();
        QVERIFY(store.grantedPaths().isEmpty());
        // revokeAll() leaves the key in place with an empty object instead of removing it.
        QCOMPARE(UserDefaults::standard().value(key), QJsonValue(QJsonObject()));
    }

    void aReplacedFolderIsStale()
    {
        TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("Projects"));
        BookmarkStore store;
        store.setFolderChooser([&](const QUrl &, const QString &, const QString &) { return std::optional<QUrl>(url(folder)); });
        QVERIFY(store.requestAccess(url(folder)));
        // With the old folder still there under another name, its inode cannot be given to the new
        // Projects, so the two are sure to differ. Stale means that the path exists but leads to
        // another folder than the one granted.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral("-old"))); // keeps its inode in use
        store.refreshStaleBookmarks();
        QVERIFY(store.stalePaths().isEmpty()); // gone: does not resolve, is not stale
        tree.makeDir(QStringLiteral("Projects"));
        store.refreshStaleBookmarks();
        QCOMPARE(store.stalePaths(), QSet<QString>{folder});
        // Revoking takes the path out of both sets, the stale one and the granted one.
        store.revoke(folder);
        QVERIFY(store.stalePaths().isEmpty());
        QVERIFY(store.grantedPaths().isEmpty());
    }

    void storedFormsThatAreIgnored()
    {
        // One value of the wrong type, here the 5, discards the whole object, the good entry "/a"
        // included. Text that fails to decode costs just its own entry, so "/a" survives in the
        // second case.
        UserDefaults::standard().setValue(key, QJsonObject{{QStringLiteral("/a"), QStringLiteral("AAAA")},
                                                           {QStringLiteral("/b"), 5}});
        QVERIFY(BookmarkStore().grantedPaths().isEmpty()); // one value is no text: nothing loads
        UserDefaults::standard().setValue(key, QJsonObject{{QStringLiteral("/a"), QStringLiteral("AAAA")},
                                                           {QStringLiteral("/b"), QStringLiteral("*not base64*")}});
        QCOMPARE(BookmarkStore().grantedPaths(), QSet<QString>{QStringLiteral("/a")});
    }
};

PELK_TEST_CLASS(BookmarkStoreTest)
#include "BookmarkStoreTest.moc"
