/*
 * Tests the folder access section by pressing its buttons and reading which rows, labels and
 * buttons exist afterwards. The Section fixture joins a BookmarkStore to the widget under test and
 * answers both of their folder choosers from one queue, so a test scripts the user's choices
 * before pressing a button. Control runs from button to chooser to store and back to the redrawn
 * rows. That redraw happens later, through posted events, so settle() has to run between an action
 * and the next look at the widgets.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Permissions/BookmarkStore.h"
#include "Views/Settings/FolderAccessSection.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace Pelk;

namespace {

QUrl folderURL(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// The section as shown after the store's changes have been drawn.
struct Section
{
    // Member order matters: section takes a reference to store and has to be built after it and
    // destroyed before it. The chooser passed to section also reads chosen through next().
    BookmarkStore store;
    QList<QUrl> chosen; // what the folder choosers answer, in turn; empty: cancelled
    FolderAccessSection section{store, [this](const QUrl &, const QString &, const QString &) { return next(); }};

    Section()
    {
        // The store asks for folders through a chooser of its own, set here to draw on the same
        // queue. Both lambdas hold this, so a Section must stay where it was built.
        store.setFolderChooser([this](const QUrl &, const QString &, const QString &) { return next(); });
    }
    // Answers are used up as they are handed out. An empty queue gives nullopt, which stands for a
    // cancelled chooser.
    std::optional<QUrl> next() { return chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen.takeFirst()); }
    void settle()
    {
        // The order counts: the first call runs the pending redraw, which is what schedules the
        // old rows for deletion. Outside a running event loop processEvents leaves deferred
        // deletions waiting, so the second call carries them out; otherwise findChild could still
        // return a row from before the change.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows drawn before
    }
    QPushButton *button(const QString &name) const { return section.findChild<QPushButton *>(name); }
    // Sums up a row as a list of texts: "Grant" for no access, "Granted" and "Revoke" for access,
    // "Re-grant" for a stale grant. Comparing the whole list also catches a button that should
    // have gone away.
    QStringList buttonsOf(const QString &folder) const
    {
        QStringList names;
        // Buttons are found by a prefix plus the folder, which is a bare name for protected
        // folders, as in "grant:Desktop", and the full path for added ones.
        for (const char *kind : {"grant:", "revoke:", "regrant:"}) {
            if (QPushButton *found = button(QLatin1String(kind) + folder))
                names << found->text();
        }
        if (section.findChild<QLabel *>(QStringLiteral("granted:") + folder))
            names.prepend(QStringLiteral("Granted"));
        return names;
    }
    // Absent means that the widget does not exist; one that was merely hidden would still be found
    // here and in banner().
    bool hasDivider() const { return section.findChild<QWidget *>(QStringLiteral("customDivider")); }
    QWidget *banner() const { return section.findChild<QWidget *>(QStringLiteral("staleBanner")); }
};

// These double as the suffixes of the rows' object names, so they have to match the section's
// names exactly.
const QStringList kProtected{"Desktop", "Documents", "Downloads", "Pictures", "Videos", "Music"};

} // namespace

class FolderAccessSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { PelkTest::resetStandardDefaults(); }

    // No grants: six rows with "Grant" and nothing else; granting Desktop turns its row to
    // "Granted" with "Revoke" and adds no custom row.
    void protectedFoldersAreGrantedOneByOne()
    {
        PelkTest::HomeFolders home;
        const QString desktop = home.make(QStringLiteral("Desktop"));
        Section fixture;
        for (const QString &name : kProtected)
            QCOMPARE(fixture.buttonsOf(name), QStringList{QStringLiteral("Grant")});
        QVERIFY(!fixture.hasDivider());
        QVERIFY(!fixture.banner());
        QPushButton *revokeAll = fixture.button(QStringLiteral("revokeAll"));
        QVERIFY(!revokeAll->isEnabled());
        // Red either way, but disabled it is drawn faded: it does not look as if it would act.
        const QColor enabledInk = revokeAll->palette().color(QPalette::Active, QPalette::ButtonText);
        const QColor disabledInk = revokeAll->palette().color(QPalette::Disabled, QPalette::ButtonText);
        // Checks that red dominates instead of fixing an exact colour, so the shade may change
        // without breaking the test.
        QVERIFY(enabledInk.red() > enabledInk.green() && enabledInk.red() > enabledInk.blue());
        // With an opaque enabled text of alpha 1.0, the disabled one has to stay below 0.5.
        QVERIFY2(disabledInk.alphaF() < 0.5 * enabledInk.alphaF(),
                 qPrintable(disabledInk.name(QColor::HexArgb) + QStringLiteral(" against ") + enabledInk.name(QColor::HexArgb)));

        // One answer is enough here, unlike for "Add Folder…" in the next test.
        fixture.chosen = {folderURL(desktop)};
        QTest::keyClick(fixture.button(QStringLiteral("grant:Desktop")), Qt::Key_Space);
        fixture.settle();
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Desktop")), (QStringList{"Granted", "Revoke"}));
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Documents")), QStringList{QStringLiteral("Grant")});
        QVERIFY(!fixture.hasDivider());
        // The button is looked up afresh because the pointer taken before the redraw may no longer
        // be valid.
        QVERIFY(fixture.button(QStringLiteral("revokeAll"))->isEnabled());

        QTest::keyClick(fixture.button(QStringLiteral("revoke:Desktop")), Qt::Key_Space);
        fixture.settle();
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Desktop")), QStringList{QStringLiteral("Grant")});
        QVERIFY(fixture.store.grantedPaths().isEmpty());
    }

    // "Add Folder…" on ~/Projects adds a divider and its row; a cancelled chooser adds nothing;
    // a granted home marks every protected row, and their "Revoke" leaves the home's grant.
    void otherFoldersAndTheHomeFolder()
    {
        PelkTest::HomeFolders home;
        const QString projects = home.make(QStringLiteral("Projects"));
        Section fixture;
        fixture.chosen = {};
        fixture.button(QStringLiteral("addFolder"))->click();
        fixture.settle();
        QVERIFY(!fixture.hasDivider());

        // Two answers are queued because the section's chooser and the store's both draw on this
        // list: one picks the folder, the other confirms access to it.
        fixture.chosen = {folderURL(projects), folderURL(projects)};
        QTest::keyClick(fixture.button(QStringLiteral("addFolder")), Qt::Key_Space);
        fixture.settle();
        QVERIFY(fixture.hasDivider());
        QCOMPARE(fixture.section.customGrants(), QStringList{projects});
        QWidget *row = fixture.section.findChild<QWidget *>(QStringLiteral("row:") + projects);
        QVERIFY(row);
        QStringList texts;
        // Labels without text are skipped, leaving the folder's name followed by its full path.
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        QCOMPARE(texts, (QStringList{"Projects", projects}));

        fixture.chosen = {folderURL(PelkTest::HomeFolders::home())};
        // The home folder is granted directly on the store, so the section has to notice a change
        // that none of its own buttons made.
        fixture.store.requestAccess(folderURL(PelkTest::HomeFolders::home()));
        fixture.settle();
        // None of the six was granted by itself; they count as granted because they lie inside the
        // home folder.
        for (const QString &name : kProtected)
            QCOMPARE(fixture.buttonsOf(name), (QStringList{"Granted", "Revoke"}));
        fixture.button(QStringLiteral("revoke:Music"))->click();
        fixture.settle();
        // Music has no grant of its own to remove, so the home's grant still covers it and the row
        // looks the same after "Revoke".
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Music")), (QStringList{"Granted", "Revoke"}));

        fixture.button(QStringLiteral("revoke:") + projects)->click();
        fixture.settle();
        // The home folder is not one of the protected six, so its grant is listed among the custom
        // ones.
        QCOMPARE(fixture.section.customGrants(), QStringList{PelkTest::HomeFolders::home()});
    }

    // A granted folder moved away and another made in its place is stale at the next start:
    // the banner counts it, its row offers "Re-grant" only, and re-granting renews it.
    // "Revoke All" then empties everything.
    void staleGrantsAreRegrantedAndRevoked()
    {
        PelkTest::HomeFolders home;
        const QString documents = home.make(QStringLiteral("Documents"));
        const QString music = home.make(QStringLiteral("Music"));
        {
            // This store lives only inside the block and stands for an earlier run of the program.
            // The one in the fixture below has to find the grants again when it is built.
            BookmarkStore earlier;
            // Answers with the folder that was proposed, like a user who just confirms.
            earlier.setFolderChooser([&](const QUrl &url, const QString &, const QString &) { return std::optional<QUrl>(url); });
            QVERIFY(earlier.requestAccess(folderURL(documents)));
            QVERIFY(earlier.requestAccess(folderURL(music)));
        }
        // After this and the next line the path is the same but the directory behind it is another
        // one, so the path alone cannot tell that the grant is stale.
        QVERIFY(QDir().rename(documents, documents + QStringLiteral(".moved")));
        home.make(QStringLiteral("Documents"));
        home.make(QStringLiteral("Documents.moved"));

        Section fixture;
        // Music was granted in the same way but left in place, so it must not be reported.
        QCOMPARE(fixture.store.stalePaths(), QSet<QString>{documents});
        QVERIFY(fixture.banner());
        const QString count = fixture.banner()->findChild<QLabel *>(QStringLiteral("staleCount"))->text();
        QVERIFY2(count.startsWith(QStringLiteral("1 folder needs re-granting.")), qPrintable(count));
        QVERIFY(count.contains(QStringLiteral("moved or replaced since access was granted")));
        // The first 26 characters hold just this phrase. Calling the static function covers the
        // plural without needing two stale folders.
        QCOMPARE(FolderAccessSection::staleCountText(2).left(26), QStringLiteral("2 folders need re-granting"));
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Documents")), QStringList{QStringLiteral("Re-grant")});
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Music")), (QStringList{"Granted", "Revoke"}));

        // Cancelled: still stale. Confirmed: granted again, the banner gone.
        fixture.button(QStringLiteral("regrant:Documents"))->click();
        fixture.settle();
        // Nothing has been queued in this fixture yet, so the press above was answered with a
        // cancel.
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Documents")), QStringList{QStringLiteral("Re-grant")});
        fixture.chosen = {folderURL(documents)};
        QTest::keyClick(fixture.button(QStringLiteral("regrant:Documents")), Qt::Key_Space);
        fixture.settle();
        QCOMPARE(fixture.buttonsOf(QStringLiteral("Documents")), (QStringList{"Granted", "Revoke"}));
        QVERIFY(!fixture.banner());

        QTest::keyClick(fixture.button(QStringLiteral("revokeAll")), Qt::Key_Space);
        fixture.settle();
        // Current and stale grants are kept apart in the store, so both sets have to be checked.
        QVERIFY(fixture.store.grantedPaths().isEmpty() && fixture.store.stalePaths().isEmpty());
        for (const QString &name : kProtected)
            QCOMPARE(fixture.buttonsOf(name), QStringList{QStringLiteral("Grant")});
        QVERIFY(!fixture.button(QStringLiteral("revokeAll"))->isEnabled());
        QVERIFY(!fixture.hasDivider());
    }
};

PELK_TEST_CLASS(FolderAccessSectionTest)
#include "FolderAccessSectionTest.moc"
