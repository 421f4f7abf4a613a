// The branch picker over real repositories: filtering, switching, creating and deleting, git's
// refusals shown as git wrote them, a git that hangs, the keyboard, and the sheet the window
// shows for a repository's "Show Branches".
#include "TestRegistry.h"
#include "RepoActionsTestSupport.h"

#include "Platform/BlockingWait.h"
#include "Views/Git/BranchPicker.h"
#include "Views/Git/BranchRowDelegate.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;
using Area = BranchPicker::ContentArea;

namespace {

// main (current), feature (one commit of its own, not merged) and merged (at main's commit).
struct BranchRepo : ClonedRepo
{
    BranchRepo()
    {
        work.git({"branch", "merged"});
        work.git({"switch", "-q", "-c", "feature"});
        work.write("f", "feature\n");
        work.commitAll("feature work");
        work.git({"switch", "-q", "main"});
    }
};

// A picker that has loaded, counting its completions.
struct Picker
{
    explicit Picker(const ClonedRepo &fx) : picker(QUrl::fromLocalFile(fx.work.path()), [this] { ++completions; })
    {
        picker.show();
        QTRY_VERIFY(!picker.isLoading());
    }
    int completions = 0;
    BranchPicker picker;
};

QStringList rowNames(const BranchPicker &picker)
{
    QStringList names;
    const QAbstractItemModel *model = picker.list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

} // namespace

class BranchPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsAndFilters()
    {
        ClonedRepo fx;
        for (const char *name : {"feature/x", "fix/typo", "release"})
            fx.work.git({"branch", name});
        Picker p(fx);
        BranchPicker &picker = p.picker;
        QCOMPARE(picker.accessibleName(), QStringLiteral("Branch picker"));
        QCOMPARE(picker.filterField()->placeholderText(), QStringLiteral("Filter branches\u2026"));
        QCOMPARE(picker.current(), std::optional<QString>("main"));
        QCOMPARE(rowNames(picker), (QStringList{"feature/x", "fix/typo", "main", "release"}));
        QCOMPARE(picker.contentArea(), Area::branches);
        const QModelIndex main = picker.list()->model()->index(2, 0);
        QCOMPARE(main.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Current branch main"));
        QVERIFY(picker.rowDelegate()->buttons(QRect(0, 0, 320, 28), main).isEmpty()); // neither switch nor menu
        QCOMPARE(picker.list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Branch feature/x"));

        QTest::keyClicks(picker.filterField(), "FEAT");
        QCOMPARE(rowNames(picker), QStringList{"feature/x"});
        picker.setQuery("/X");
        QCOMPARE(rowNames(picker), QStringList{"feature/x"});
        picker.setQuery(" "); // not trimmed: no name holds a blank
        QVERIFY(rowNames(picker).isEmpty());
        QCOMPARE(picker.contentArea(), Area::branches); // an empty list, not "No branches"
    }

    void detachedHeadMarksNoRow()
    {
        BranchRepo fx;
        fx.work.git({"switch", "-q", "--detach"});
        Picker p(fx);
        QCOMPARE(p.picker.current(), std::nullopt);
        const QAbstractItemModel *model = p.picker.list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(p.picker.rowDelegate()->buttons(QRect(0, 0, 320, 28), model->index(row, 0)).size(), 2);
    }

    void switchesAndCreates()
    {
        BranchRepo fx;
        Picker p(fx);
        BranchPicker &picker = p.picker;
        blockingWait(picker.switchTo("merged"));
        QCOMPARE(fx.currentBranch(), QStringLiteral("merged"));
        QCOMPARE(p.completions, 1);
        QVERIFY(!picker.isInFlight());

        // A name padded with blanks makes the trimmed branch from its start point.
        picker.beginCreate("feature");
        QVERIFY(picker.createBar()->isVisibleTo(&picker));
        QCOMPARE(picker.newBranchField()->placeholderText(), QStringLiteral("New branch name (from feature)"));
        QVERIFY(!picker.createButton()->isEnabled());
        QTest::keyClicks(picker.newBranchField(), " \t ");
        QVERIFY(!picker.createButton()->isEnabled());
        picker.setNewBranchName("  topic ");
        QVERIFY(picker.createButton()->isEnabled());
        blockingWait(picker.create("feature"));
        QCOMPARE(fx.currentBranch(), QStringLiteral("topic"));
        QCOMPARE(fx.work.git({"rev-parse", "topic"}), fx.work.git({"rev-parse", "feature"}));
        QCOMPARE(p.completions, 2);
        QCOMPARE(picker.creatingFrom(), std::optional<QString>("feature")); // the bar stays
    }

    // The new branch's placeholder shows whole in its field at the sheet's width; a start point
    // too long for any field is shortened in its middle, and the accessible name keeps it whole.
    void theNewBranchPlaceholderIsNotCut_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("short") << "main" << false;
        QTest::newRow("a long branch") << "origin/release/2026-12-winter-cleanup-of-the-sidebar" << false;
        QTest::newRow("longer than any field") << QString(200, u'b') << true;
    }
    void theNewBranchPlaceholderIsNotCut()
    {
        QFETCH(QString, from);
        QFETCH(bool, shortened);
        BranchRepo fx;
        Picker p(fx);
        BranchPicker &picker = p.picker;
        picker.resize(380, 440);
        picker.beginCreate(from);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QLineEdit *field = picker.newBranchField();
        const QString whole = QStringLiteral("New branch name (from ") + from + QLatin1Char(')');
        QCOMPARE(field->accessibleName(), whole);
        QCOMPARE(field->placeholderText() != whole, shortened);
        QVERIFY(field->placeholderText().startsWith(QStringLiteral("New branch name (from ")));
        QVERIFY(field->placeholderText().endsWith(QLatin1Char(')')));
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        QVERIFY2(needed + 8 <= field->width(), qPrintable(QStringLiteral("%1 px of text in a %2 px field").arg(needed).arg(field->width())));
    }

    // A typed name that looks like an option stays a name: git refuses "-D" as a branch
    // name, and "feature" is not deleted.
    void aNameLikeAnOptionIsRefused()
    {
        BranchRepo fx;
        Picker p(fx);
        BranchPicker &picker = p.picker;
        picker.beginCreate("feature");
        picker.setNewBranchName("-D");
        blockingWait(picker.create("feature"));
        QCOMPARE(p.completions, 0);
        QVERIFY(picker.error());
        QVERIFY2(picker.error()->contains("-D"), qPrintable(*picker.error()));
        // git's refusal shows above the list, which stays.
        QCOMPARE(picker.contentArea(), Area::branches);
        QVERIFY(picker.actionErrorLabel()->isVisibleTo(&picker));
        QCOMPARE(picker.actionErrorLabel()->text(), *picker.error());
        QCOMPARE(picker.actionErrorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(fx.branchNames().contains("feature"));
        QCOMPARE(fx.currentBranch(), QStringLiteral("main"));
    }

    // After a refused switch the list stays, with git's words above it; the next success
    // clears them.
    void aSuccessAfterAFailureShowsTheListAgain()
    {
        BranchRepo fx;
        fx.work.write("f", "would be overwritten\n"); // untracked here, tracked on feature
        Picker p(fx);
        BranchPicker &picker = p.picker;
        blockingWait(picker.switchTo("feature"));
        QVERIFY(picker.error());
        QVERIFY2(picker.error()->contains("overwritten"), qPrintable(*picker.error()));
        QCOMPARE(p.completions, 0);
        QCOMPARE(picker.contentArea(), Area::branches);
        QVERIFY(picker.actionErrorLabel()->isVisibleTo(&picker));
        picker.beginCreate("main");
        picker.setNewBranchName("side");
        blockingWait(picker.create("main"));
        QCOMPARE(p.completions, 1);
        QCOMPARE(picker.error(), std::nullopt);
        QCOMPARE(picker.contentArea(), Area::branches);
        QVERIFY(!picker.actionErrorLabel()->isVisibleTo(&picker));
        QVERIFY(picker.branches().contains("side"));
    }

    void deletes()
    {
        BranchRepo fx;
        Picker p(fx);
        BranchPicker &picker = p.picker;
        blockingWait(picker.deleteBranch("merged", false));
        QCOMPARE(picker.error(), std::nullopt);
        QCOMPARE(rowNames(picker), (QStringList{"feature", "main"}));
        QCOMPARE(p.completions, 0); // the picker stays open

        // Not merged: git's refusal, as git wrote it, and the branch stays.
        blockingWait(picker.deleteBranch("feature", false));
        QVERIFY(picker.error());
        QVERIFY2(picker.error()->startsWith("error: ") && picker.error()->contains("not fully merged"), qPrintable(*picker.error()));
        QVERIFY(fx.branchNames().contains("feature"));
        QVERIFY(!picker.isInFlight());
    }

    void deleteFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // The time limit is short only where the hang is what is tried: a loaded machine can take
        // seconds to start a git that fails at once.
        QTest::addColumn<double>("limit");
        QTest::newRow("silent") << QByteArray("exit 1") << "delete failed" << 30.0;
        QTest::newRow("verbatim") << QByteArray("printf 'error: nope\\n\\n' >&2; exit 1") << "error: nope\n\n" << 30.0;
        QTest::newRow("hangs") << QByteArray("exec sleep 40") << "git branch took longer than 0.5 seconds and was stopped." << 0.5;
    }
    void deleteFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QFETCH(double, limit);
        BranchRepo fx;
        Picker p(fx);
        FakeGit fake;
        gitExceptFor(fake, "-d", body);
        fake.putFirstOnPath();
        p.picker.setGitTimeLimit(limit);
        blockingWait(p.picker.deleteBranch("merged", false));
        QCOMPARE(p.picker.error(), std::optional<QString>(shown));
        QVERIFY(fx.branchNames().contains("merged"));
    }

    // Everything is reached from the keyboard: the filter, the rows, their buttons and menu.
    void keyboard()
    {
        BranchRepo fx;
        QWidget window;
        auto *picker = new BranchPicker(QUrl::fromLocalFile(fx.work.path()), {}, &window);
        window.resize(360, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(!picker->isLoading());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->filterField()));
        QTest::keyClicks(picker->filterField(), "mer");
        QTest::keyClick(picker->filterField(), Qt::Key_Down);
        QCOMPARE(picker->list()->currentIndex().data().toString(), QStringLiteral("merged"));
        QTest::keyClick(picker->filterField(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->list()));
        // Right moves to the menu button; Space opens the menu; its first item starts a branch.
        QTest::keyClick(picker->list(), Qt::Key_Right);
        QTest::keyClick(picker->list(), Qt::Key_Space);
        QTRY_VERIFY(picker->rowMenu());
        QCOMPARE(picker->rowMenu()->actions().at(0)->text(), BranchPicker::createItemText());
        QCOMPARE(picker->rowMenu()->actions().at(1)->text(), BranchPicker::deleteItemText());
        picker->rowMenu()->actions().at(0)->trigger();
        picker->rowMenu()->close();
        QCOMPARE(picker->creatingFrom(), std::optional<QString>("merged"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->newBranchField()));
        QTest::keyClicks(picker->newBranchField(), "from-keys");
        QTest::keyClick(picker->newBranchField(), Qt::Key_Return);
        QTRY_COMPARE(fx.currentBranch(), QStringLiteral("from-keys"));
        QTRY_VERIFY(!picker->isInFlight());

        // Left and Space on another row switch to it.
        picker->setQuery(QString());
        picker->list()->setFocus();
        picker->list()->setCurrentIndex(picker->list()->model()->index(0, 0)); // feature
        QTest::keyClick(picker->list(), Qt::Key_Left);
        QTest::keyClick(picker->list(), Qt::Key_Space);
        QTRY_COMPARE(fx.currentBranch(), QStringLiteral("feature"));
    }

    // Return in the filter switches to the branch the keys chose: the one the filter leaves, or
    // the row Down moved to. With no such branch, or only the current one, it takes the keys
    // to the rows and switches nothing.
    void returnInTheFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("branch"); // the current branch after Return
        QTest::newRow("one branch left") << "feat" << 0 << "feature";
        QTest::newRow("one branch left, any case") << "MERG" << 0 << "merged";
        QTest::newRow("a row chosen with Down") << "e" << 2 << "merged";
        QTest::newRow("two left, none chosen") << "e" << 0 << "main";
        QTest::newRow("only the current branch left") << "mai" << 0 << "main";
    }
    void returnInTheFilter()
    {
        QFETCH(QString, query);
        QFETCH(int, downs);
        QFETCH(QString, branch);
        BranchRepo fx;
        QWidget window;
        int completions = 0;
        auto *picker = new BranchPicker(QUrl::fromLocalFile(fx.work.path()), [&completions] { ++completions; }, &window);
        window.resize(360, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(!picker->isLoading());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->filterField()));
        QTest::keyClicks(picker->filterField(), query);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(picker->filterField(), Qt::Key_Down);
        QTest::keyClick(picker->filterField(), Qt::Key_Return);
        if (branch == QLatin1String("main")) {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->list()));
            QVERIFY(!picker->isInFlight());
        } else {
            QTRY_COMPARE(completions, 1);
        }
        QTRY_VERIFY(!picker->isInFlight());
        QCOMPARE(fx.currentBranch(), branch);
        QCOMPARE(picker->error(), std::nullopt);
    }

    // "Show Branches" sets the field; the window shows the picker as a sheet, which a switch
    // closes.
    void sheetForShowBranches()
    {
        BranchRepo fx;
        SheetState sheets;
        QWidget window;
        window.resize(800, 600);
        window.show();
        SheetHost host(sheets, &window, &window);
        BranchPicker::install(host);
        sheets.setBranchPickerRepo(QUrl::fromLocalFile(fx.work.path()));
        QTRY_VERIFY(host.currentSheet());
        QCOMPARE(host.currentSheetTitle(), QStringLiteral("Branches"));
        auto *picker = host.currentSheet()->findChild<BranchPicker *>();
        QVERIFY(picker);
        QTRY_VERIFY(!picker->isLoading());
        QSignalSpy closed(&host, &SheetHost::repositorySheetClosed);
        blockingWait(picker->switchTo("feature"));
        QTRY_VERIFY(!host.currentSheet());
        QCOMPARE(sheets.branchPickerRepo(), QUrl());
        QCOMPARE(closed.size(), 1); // the window reads its statuses again
        QCOMPARE(fx.currentBranch(), QStringLiteral("feature"));
    }
};

PELK_TEST_CLASS(BranchPickerTest)
#include "BranchPickerTest.moc"
