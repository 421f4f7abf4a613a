// The stash sheet over real repositories: listing, apply, pop and drop, a stash pushed by
// another process while the sheet is open, the empty state, and its keys.
#include "TestRegistry.h"
#include "RepoActionsTestSupport.h"

#include "Platform/BlockingWait.h"
#include "Views/Git/StashRowDelegate.h"
#include "Views/Git/StashSheet.h"
#include "Views/Sheets/ListSheetParts.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Action = StashSheet::Action;
using Area = StashSheet::ContentArea;

namespace {

// stash@{0} "three", stash@{1} "two", stash@{2} "one", each with a message and its change of a.
struct StashRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo = GitRepo::withFirstCommit(tree.path("repo"));

    StashRepo(int count = 3)
    {
        const char *names[] = {"one", "two", "three"};
        for (int i = 0; i < count; ++i)
            push(names[i]);
    }
    void push(const QString &name) const
    {
        repo.write("a", name.toUtf8() + "\n");
        repo.git({"stash", "push", "-q", "-m", name});
    }
    QByteArray list() const { return repo.git({"stash", "list"}); }
};

// A shown sheet that has listed.
struct Sheet
{
    explicit Sheet(const StashRepo &fx) : sheet(fx.repo.url())
    {
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QTRY_VERIFY(!sheet.isLoading());
    }
    QStringList messages() const
    {
        QStringList shown;
        for (const GitStashEntry &entry : sheet.entries())
            shown << QString::number(entry.index) + QLatin1Char(' ') + entry.message;
        return shown;
    }
    StashSheet sheet;
};

} // namespace

class StashSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsNewestFirst()
    {
        StashRepo fx;
        fx.repo.write("a", "autostash\n");
        fx.repo.git({"stash", "create"}); // made, never listed
        Sheet s(fx);
        QCOMPARE(s.sheet.accessibleName(), QStringLiteral("Git stash list"));
        QCOMPARE(s.sheet.subtitleText(), QStringLiteral("repo"));
        QVERIFY(s.sheet.minimumWidth() >= 720 && s.sheet.minimumHeight() >= 420);
        QCOMPARE(s.sheet.contentArea(), Area::stashes);
        QCOMPARE(s.messages(), (QStringList{"0 On main: three", "1 On main: two", "2 On main: one"}));
        const QModelIndex first = s.sheet.list()->model()->index(0, 0);
        QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("stash@{0}, On main: three, on main"));
        const auto buttons = s.sheet.rowDelegate()->buttons(QRect(0, 0, 800, 60), first);
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons.at(0).text, QStringLiteral("Apply"));
        QCOMPARE(buttons.at(0).help, QStringLiteral("Restore changes without dropping the stash"));
        QCOMPARE(buttons.at(1).help, QStringLiteral("Restore changes and drop the stash"));
        QCOMPARE(buttons.at(2).text, QStringLiteral("Drop"));
        QCOMPARE(buttons.at(2).help, QStringLiteral("Discard this stash entry"));
        QVERIFY(buttons.at(2).destructive);
    }

    // Each action acts on its own row's stash; git renumbers what is left.
    void actions_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QByteArray>("work");
        QTest::newRow("apply") << Action::apply << QStringList{"0 On main: three", "1 On main: two", "2 On main: one"}
                               << QByteArray("two\n");
        QTest::newRow("pop") << Action::pop << QStringList{"0 On main: three", "1 On main: one"} << QByteArray("two\n");
        QTest::newRow("drop") << Action::drop << QStringList{"0 On main: three", "1 On main: one"} << QByteArray("1\n");
    }
    void actions()
    {
        QFETCH(Action, action);
        QFETCH(QStringList, left);
        QFETCH(QByteArray, work);
        StashRepo fx;
        Sheet s(fx);
        QCoro::Task<> acting = s.sheet.act(action, 1);
        QCOMPARE(s.sheet.actingIndex(), std::optional<int>(1));
        QVERIFY(!s.sheet.rowDelegate()->actionsEnabled()); // every row's buttons
        blockingWait(std::move(acting));
        QCOMPARE(s.sheet.actingIndex(), std::nullopt);
        QVERIFY(s.sheet.rowDelegate()->actionsEnabled());
        QCOMPARE(s.sheet.error(), std::nullopt);
        QCOMPARE(s.messages(), left);
        QCOMPARE(fx.tree.read("repo/a"), work);
    }

    // A stash pushed by another process after the listing renumbers the rest: an action on a
    // row listed before refuses and leaves every stash as it was.
    void aStashPushedElsewhereMakesOldRowsRefuse_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("pop") << Action::pop;
        QTest::newRow("drop") << Action::drop;
        QTest::newRow("apply") << Action::apply;
    }
    void aStashPushedElsewhereMakesOldRowsRefuse()
    {
        QFETCH(Action, action);
        StashRepo fx;
        Sheet s(fx);
        fx.push("four");
        const QByteArray before = fx.list();
        blockingWait(s.sheet.act(action, 1));
        QCOMPARE(fx.list(), before);
        QCOMPARE(fx.tree.read("repo/a"), QByteArray("1\n"));
        QCOMPARE(s.sheet.error(), std::optional<QString>("The stash list changed. Press Refresh."));
        // The rows as they are now stay, under the sentence.
        QCOMPARE(s.sheet.contentArea(), Area::stashes);
        QCOMPARE(s.messages().size(), 4);
        QVERIFY(s.sheet.actionErrorLabel()->isVisibleTo(&s.sheet));
        QCOMPARE(s.sheet.actionErrorLabel()->text(), *s.sheet.error());

        // Refresh (Ctrl+R) lists the stashes as they are now.
        QSignalSpy settled(&s.sheet, &StashSheet::settled);
        QTest::keyClick(&s.sheet, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(settled.wait(20000));
        QCOMPARE(s.sheet.contentArea(), Area::stashes);
        QCOMPARE(s.messages().size(), 4);
        QCOMPARE(s.messages().first(), QStringLiteral("0 On main: four"));
    }

    // A refused action keeps the list, with git's words above it.
    void failureKeepsTheList()
    {
        StashRepo fx(1);
        fx.repo.write("a", "conflicting\n");
        fx.repo.git({"commit", "-q", "-am", "moved on"});
        fx.repo.write("a", "uncommitted\n");
        Sheet s(fx);
        blockingWait(s.sheet.act(Action::pop, 0));
        QVERIFY(s.sheet.error());
        QVERIFY2(s.sheet.error()->startsWith("git stash pop stash@{0} failed"), qPrintable(*s.sheet.error()));
        QCOMPARE(s.sheet.contentArea(), Area::stashes);
        QCOMPARE(s.messages().size(), 1);
        QVERIFY(s.sheet.actionErrorLabel()->isVisibleTo(&s.sheet));
        QCOMPARE(fx.list().count('\n'), 1); // the stash is kept
    }

    void emptyState()
    {
        StashRepo fx(0);
        Sheet s(fx);
        QCOMPARE(s.sheet.contentArea(), Area::empty);
        QCOMPARE(s.sheet.emptyState()->title(), QStringLiteral("No stashes"));
        QCOMPARE(s.sheet.emptyState()->description(),
                 QStringLiteral("Run a `git stash push` from the terminal \u2014 or stash this file from the Git context menu \u2014 "
                                "and entries will appear here."));
        fx.push("later");
        s.sheet.refreshButton()->click();
        QVERIFY(!s.sheet.refreshButton()->isEnabled()); // while it lists
        QTRY_VERIFY(!s.sheet.isLoading());
        QCOMPARE(s.sheet.contentArea(), Area::stashes);
    }

    void notARepository()
    {
        TempTree tree;
        tree.makeDir("plain");
        StashSheet sheet(tree.url("plain"));
        sheet.show();
        QTRY_VERIFY(!sheet.isLoading());
        QCOMPARE(sheet.contentArea(), Area::error);
        QVERIFY2(sheet.error()->startsWith("git stash list"), qPrintable(*sheet.error()));
    }

    // The rows' buttons from the keyboard: Right moves the ring, Space presses; Escape closes.
    // The ring starts on "Apply" on every row it reaches, and the row stays on its stash when
    // the list is read again with the numbers shifted.
    void keyboard()
    {
        StashRepo fx;
        Sheet s(fx);
        QListView *list = s.sheet.list();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list));
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(s.sheet.rowDelegate()->focusedButton(), 2);
        QTest::keyClick(list, Qt::Key_Down); // "two"
        QCOMPARE(s.sheet.rowDelegate()->focusedButton(), 0);
        fx.push("four");
        QSignalSpy listed(&s.sheet, &StashSheet::settled);
        QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(listed.wait(20000));
        QCOMPARE(list->currentIndex().data(StashRowDelegate::MessageRole).toString(), QStringLiteral("On main: two"));
        QCOMPARE(list->currentIndex().data(StashRowDelegate::IndexRole).toInt(), 2);
        QTest::keyClick(list, Qt::Key_Right);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(s.sheet.rowDelegate()->focusedButton(), 2);
        QSignalSpy settled(&s.sheet, &StashSheet::settled);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(settled.size() >= 2, 20000); // the listing, then the drop
        QCOMPARE(s.messages(), (QStringList{"0 On main: four", "1 On main: three", "2 On main: one"}));

        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!s.sheet.isVisible());
    }
};

PELK_TEST_CLASS(StashSheetTest)
#include "StashSheetTest.moc"
