// After a sheet closes the keyboard is back on the control that opened it.
#include "TestRegistry.h"
#include "WindowTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Views/Git/HistoryView.h"
#include "Views/Git/RepoHeaderStrip.h"
#include "Views/Git/RepoStripParts.h"
#include "Views/Git/StagingView.h"
#include "Views/Sheets/CommitSheet/CommitSheet.h"

#include <QPushButton>

using namespace Pelk;
using PelkTest::WindowFixture;

namespace {

enum class Opener { changes, history, commit };

RepoStripButton *button(RepoHeaderStrip *strip, Opener opener)
{
    switch (opener) {
    case Opener::changes: return strip->changesButton();
    case Opener::history: return strip->historyButton();
    case Opener::commit: return strip->commitButton();
    }
    return nullptr;
}

// The sheet's own closing button, as its title reads.
QPushButton *closingButton(QDialog *sheet)
{
    if (auto *staging = qobject_cast<StagingView *>(sheet))
        return staging->doneButton();
    if (auto *history = qobject_cast<HistoryView *>(sheet))
        return history->doneButton();
    if (auto *commit = qobject_cast<CommitSheet *>(sheet))
        return commit->cancelButton();
    return nullptr;
}

} // namespace

class SheetFocusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PelkTest::setGitIdentity(); }

    // Each of the repository strip's sheets, opened by keys from its button and closed by
    // keys with its own button (the staging sheet after staging a file there): the keys are
    // on that button again, so Space opens the sheet once more.
    void theStripsSheetsGiveTheKeysBack_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::newRow("Changes: staging") << Opener::changes;
        QTest::newRow("History") << Opener::history;
        QTest::newRow("Commit") << Opener::commit;
    }
    void theStripsSheetsGiveTheKeysBack()
    {
        QFETCH(Opener, opener);
        WindowFixture f;
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(f.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("a"), "changed\n");
        QVERIFY(f.show(0, QStringLiteral("repo")));
        RepoHeaderStrip *strip = f.list(0)->repositoryStrip();
        QTRY_VERIFY(strip->isVisible());
        QPushButton *start = button(strip, opener);
        // Shift+Tab from the rows, as the keyboard reaches the strip.
        f.list(0)->focusRows();
        for (int i = 0; i < 20 && !start->hasFocus(); ++i)
            WindowFixture::key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(start->hasFocus());

        WindowFixture::key(Qt::Key_Space);
        QTRY_VERIFY(f.sheet() && f.sheet()->isActiveWindow());
        QDialog *sheet = f.sheet();
        if (auto *staging = qobject_cast<StagingView *>(sheet)) {
            QTRY_VERIFY(!staging->isLoading());
            staging->setSelection(repo.url(QStringLiteral("a")));
            QTRY_VERIFY(staging->stageButton()->isEnabled());
            staging->stageButton()->setFocus(Qt::TabFocusReason);
            WindowFixture::key(Qt::Key_Space);
            QTRY_VERIFY(!staging->isInFlight() && staging->staged().size() == 1);
        }
        QPushButton *close = closingButton(sheet);
        QVERIFY(close);
        for (int i = 0; i < 30 && !close->hasFocus(); ++i)
            WindowFixture::key(Qt::Key_Tab);
        QVERIFY(close->hasFocus());
        WindowFixture::key(Qt::Key_Space);
        QTRY_VERIFY(!f.sheet());
        QTRY_VERIFY(f.window->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));
        // The list reads its status again after a repository sheet: the keys stay.
        WindowFixture::settle(200);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));
    }

    // The staging sheet opened by keys from Changes, every file staged there, closed by Done.
    // While a sheet is up the window still moves its keys off a control that is disabled or
    // hidden (to the next button of the strip); once the sheet closes they are back on the
    // control that opened it, or, when that can no longer take them, on the file list.
    void keysComeBackAfterStagingEverything_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("onOpener");
        QTest::newRow("nothing") << QString() << true;
        QTest::newRow("Changes disabled for a moment") << QStringLiteral("blink") << true;
        QTest::newRow("Changes disabled since") << QStringLiteral("disable") << false;
        QTest::newRow("Changes hidden since") << QStringLiteral("hide") << false;
    }
    void keysComeBackAfterStagingEverything()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, onOpener);
        WindowFixture f;
        PelkTest::GitRepo repo = PelkTest::GitRepo::withFirstCommit(f.tree.path(QStringLiteral("repo")));
        repo.write(QStringLiteral("a"), "changed\n");
        repo.write(QStringLiteral("b"), "new\n");
        QVERIFY(f.show(0, QStringLiteral("repo")));
        RepoHeaderStrip *strip = f.list(0)->repositoryStrip();
        QTRY_VERIFY(strip->isVisible());
        QPushButton *start = strip->changesButton();
        f.list(0)->focusRows();
        for (int i = 0; i < 20 && !start->hasFocus(); ++i)
            WindowFixture::key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(start->hasFocus());
        WindowFixture::key(Qt::Key_Space);
        QTRY_VERIFY(f.sheet() && f.sheet()->isActiveWindow());
        auto *staging = qobject_cast<StagingView *>(f.sheet());
        QVERIFY(staging);
        QTRY_VERIFY(!staging->isLoading());
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
            staging->setSelection(repo.url(name));
            QTRY_VERIFY(staging->stageButton()->isEnabled());
            staging->stageButton()->setFocus(Qt::TabFocusReason);
            WindowFixture::key(Qt::Key_Space);
            QTRY_VERIFY(!staging->isInFlight() && !staging->isLoading());
        }
        QTRY_COMPARE(staging->unstaged().size(), 0);
        QCOMPARE(staging->staged().size(), 2);
        if (meanwhile == QLatin1String("blink") || meanwhile == QLatin1String("disable"))
            start->setEnabled(false);
        if (meanwhile == QLatin1String("blink"))
            start->setEnabled(true);
        if (meanwhile == QLatin1String("hide"))
            start->hide();

        for (int i = 0; i < 30 && !staging->doneButton()->hasFocus(); ++i)
            WindowFixture::key(Qt::Key_Tab);
        QVERIFY(staging->doneButton()->hasFocus());
        WindowFixture::key(Qt::Key_Space);
        QTRY_VERIFY(!f.sheet());
        QTRY_VERIFY(f.window->isActiveWindow());
        if (onOpener) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));
        } else {
            QTRY_VERIFY(QApplication::focusWidget());
            QTRY_COMPARE(QApplication::focusWidget(), f.list(0)->currentBody());
        }
    }
};

PELK_TEST_CLASS(SheetFocusTest)
#include "SheetFocusTest.moc"
