/*
 * Checks what a new user meets first: the permissions onboarding, the walkthrough that follows it,
 * and the folder chooser behind a grant. FirstRunSheets::present puts up the next sheet that is
 * still due on a window, and current tells which one is there. Two flags in the user defaults
 * decide what is due, so every test starts from reset defaults. Tests of the sequence go through
 * present, while those of rows, steps and animation build the view directly. The flags change at
 * once, but a sheet may come or go only after events have run, so those checks poll.
 */
#include "TestRegistry.h"
#include "../../Models/ModelTestSupport.h"

#include "Models/Permissions/BookmarkStore.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/FolderChooser.h"
#include "Platform/UserDefaults.h"
#include "Views/Onboarding/FirstRunSheets.h"
#include "Views/Onboarding/PermissionsOnboardingView.h"
#include "Views/Onboarding/WalkthroughView.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

using namespace Pelk;
using PelkTest::HomeFolders;

namespace {

// The same standard defaults the sheets use, so a flag set here steers them and a flag they set
// can be read back.
UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// An absent key reads as false, so after a reset every sheet counts as not done.
bool flag(const QString &key)
{
    return defaults().boolValue(key, false);
}

} // namespace

class FirstRunSheetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and each data row, so no flag, grant or sheet is
    // carried over. The reset comes first, before the new store can read any defaults.
    void init()
    {
        PelkTest::resetStandardDefaults();
        m_store = std::make_unique<BookmarkStore>();
        m_window = std::make_unique<QWidget>();
        m_window->show();
    }

    void cleanup()
    {
        // The window goes first: sheets belong to it and were given a reference to the store,
        // which has to outlive them.
        m_window.reset();
        m_store.reset();
    }

    // First run: the onboarding, then (after Continue) the walkthrough, one at a time.
    void onboardingThenWalkthrough()
    {
        FirstRunSheets::present(m_window.get(), *m_store);
        auto *onboarding = qobject_cast<PermissionsOnboardingView *>(FirstRunSheets::current(m_window.get()));
        QVERIFY(onboarding);
        // Window modal, so only the window that carries the sheet is blocked.
        QCOMPARE(onboarding->windowModality(), Qt::WindowModal);
        QCOMPARE(m_window->findChildren<WalkthroughView *>().size(), 0);
        onboarding->continueButton()->click();
        // The flag is set by the click itself; the walkthrough follows a little later, hence the
        // polling below.
        QVERIFY(flag(FirstRunSheets::onboardingCompletedKey()));
        QTRY_VERIFY(qobject_cast<WalkthroughView *>(FirstRunSheets::current(m_window.get())));
        // Being shown is not enough: the walkthrough counts as seen only once it is finished or
        // dismissed.
        QVERIFY(!flag(WalkthroughView::seenKey()));
    }

    // Closing the onboarding any other way leaves it for the next window; skipping finishes it.
    void onboardingComesBackUntilFinished()
    {
        // With the walkthrough marked as seen, the onboarding is the only sheet due, so an empty
        // window afterwards means that it has closed.
        defaults().setBool(WalkthroughView::seenKey(), true);
        FirstRunSheets::present(m_window.get(), *m_store);
        auto *onboarding = qobject_cast<PermissionsOnboardingView *>(FirstRunSheets::current(m_window.get()));
        QVERIFY(onboarding);
        // Rejecting closes the sheet without marking it done, which is why the next window gets it
        // again.
        onboarding->reject();
        QVERIFY(!flag(FirstRunSheets::onboardingCompletedKey()));
        QTRY_VERIFY(!FirstRunSheets::current(m_window.get()));
        QWidget next;
        next.show();
        FirstRunSheets::present(&next, *m_store);
        onboarding = qobject_cast<PermissionsOnboardingView *>(FirstRunSheets::current(&next));
        QVERIFY(onboarding);
        QCOMPARE(onboarding->skipButton()->accessibleName(), QStringLiteral("Skip permissions for now"));
        onboarding->skipButton()->click();
        QVERIFY(flag(FirstRunSheets::onboardingCompletedKey()));
        QTRY_VERIFY(!FirstRunSheets::current(&next));
        FirstRunSheets::present(&next, *m_store);
        QVERIFY(!FirstRunSheets::current(&next)); // both done: nothing more
    }

    // A row per common folder that exists (a grant of a missing folder has nothing to open),
    // each following the grants; its texts say what granting does on this desktop.
    void rowsFollowTheGrants()
    {
        HomeFolders folders;
        for (const char *name : {"Desktop", "Documents", "Downloads", "Music"})
            folders.make(QString::fromLatin1(name));
        PermissionsOnboardingView view(*m_store, [] {});
        // The rows and their states arrive after the view is built, so the comparison polls until
        // four ungranted rows are there.
        QTRY_COMPARE(view.rowStates(), QList<bool>(4, false));
        // Rows count from 0, so 4 is one past the last and gives null.
        QVERIFY(!view.grantButton(4));
        QStringList grantsAskedFor;
        // Takes the place of the dialog: it notes the folder the chooser was asked to open at and
        // answers with a folder other than the one named on the row.
        m_store->setFolderChooser([&grantsAskedFor](const QUrl &start, const QString &, const QString &) {
            grantsAskedFor << start.toLocalFile();
            return std::optional<QUrl>(QUrl::fromLocalFile(HomeFolders::home()));
        });
        // Row 3 is Music, the last of the four folders made above.
        view.grantButton(3)->click(); // the chooser answers with the home folder itself
        QCOMPARE(grantsAskedFor, QStringList{HomeFolders::home() + QStringLiteral("/Music")});
        // A grant covers everything below it. All four folders lie in the home folder, so one
        // answer turns every row.
        QTRY_COMPARE(view.rowStates(), QList<bool>(4, true));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("granted"))->text(), QStringLiteral("Granted"));
        QVERIFY(!PermissionsOnboardingView::message().contains(QStringLiteral("will ask you")));
        QVERIFY(PermissionsOnboardingView::message().contains(QStringLiteral("Linux asks nothing")));
    }

    // The rows arrive after the sheet is on screen; the sheet grows to them, so every name and
    // path shows whole.
    void rowsShowWhole()
    {
        HomeFolders folders;
        for (const char *name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos"})
            folders.make(QString::fromLatin1(name));
        PermissionsOnboardingView view(*m_store, [] {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Only with all six rows in place does the sheet's height mean anything for the checks
        // that follow.
        QTRY_COMPARE(view.rowStates().size(), 6);
        // Delivers the layout requests still queued from adding the rows, so the sizes below are
        // not those from before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(view.height() >= view.heightForWidth(view.width()));
        for (QLabel *label : view.findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // The height of a wrapped label depends on the width it was given, so the size hint
            // would be the wrong measure for it.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            QVERIFY2(label->height() >= needed, qPrintable(QStringLiteral("%1: %2 of %3").arg(label->text()).arg(label->height()).arg(needed)));
        }
    }

    // The chooser opens at the folder it names, or the nearest folder above it that exists;
    // never in the process's working folder.
    void theChooserOpensAtTheNamedFolder_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("opened");
        QTest::newRow("there") << "Pictures" << "Pictures";
        // Neither Movies/Old nor Movies exists, so the search climbs two levels and ends at the
        // home folder, which the empty text stands for.
        QTest::newRow("missing") << "Movies/Old" << "";
    }

    void theChooserOpensAtTheNamedFolder()
    {
        QFETCH(QString, named);
        QFETCH(QString, opened);
        HomeFolders folders;
        folders.make(QStringLiteral("Pictures"));
        QString shown;
        // The chooser blocks in an event loop of its own, so the timer is set beforehand and fires
        // inside that loop, where it reads the folder and closes the dialog. If no file dialog is
        // active, shown stays empty and the comparison fails.
        QTimer::singleShot(0, [&shown] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog) {
                shown = QDir::cleanPath(dialog->directory().absolutePath());
                dialog->reject();
            }
        });
        const QString home = HomeFolders::home();
        // The dialog was rejected, so no folder comes back.
        QVERIFY(!FolderChooser::chooseFolder(QUrl::fromLocalFile(home + u'/' + named), QStringLiteral("Grant"), QStringLiteral("Grant")));
        QCOMPARE(shown, opened.isEmpty() ? home : home + u'/' + opened);
    }

    void walkthroughSteps()
    {
        defaults().setBool(FirstRunSheets::onboardingCompletedKey(), true);
        WalkthroughView view;
        QCOMPARE(view.counterText(), QStringLiteral("1 of 4"));
        // isHidden is used because the view is never shown here: isVisible would be false for
        // every button, while isHidden tells whether this one was hidden itself.
        QVERIFY(view.backButton()->isHidden());
        QCOMPARE(WalkthroughView::steps().at(0).chip, QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(WalkthroughView::steps().at(0).title, QStringLiteral("Anywhere on Linux"));
        // Three presses lead from step 1 to step 4, the last, where the button changes to "Get
        // Started".
        for (int i = 0; i < 3; ++i)
            view.forwardButton()->click();
        QCOMPARE(view.counterText(), QStringLiteral("4 of 4"));
        QCOMPARE(view.forwardButton()->text(), QStringLiteral("Get Started"));
        QVERIFY(!view.backButton()->isHidden());
        view.backButton()->click();
        // stepIndex counts from 0, so 2 is "3 of 4".
        QCOMPARE(view.stepIndex(), 2);
        // Reaching the last step does not mark the walkthrough as seen.
        QVERIFY(!flag(WalkthroughView::seenKey()));
        // The first press returns to the last step; the second is "Get Started", which finishes
        // and sets the flag.
        view.forwardButton()->click();
        view.forwardButton()->click();
        QVERIFY(flag(WalkthroughView::seenKey()));
    }

    // A step gives way to the next over the standard ease, in and out over 0.18 s; a press
    // during one finishes it and starts the next; with reduced motion the step changes at once.
    void walkthroughStepsChangeWithTheEase()
    {
        WalkthroughView view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVariantAnimation *transition = view.stepTransition();
        QCOMPARE(transition->state(), QAbstractAnimation::Stopped);
        view.forwardButton()->click();
        // The index and the counter change with the press; only the picture of the change takes
        // time.
        QCOMPARE(view.stepIndex(), 1);
        QCOMPARE(view.counterText(), QStringLiteral("2 of 4"));
        QCOMPARE(transition->state(), QAbstractAnimation::Running);
        QCOMPARE(transition->duration(), 180);
        QCOMPARE(transition->easingCurve().type(), QEasingCurve::InOutQuad);
        QTRY_COMPARE(transition->state(), QAbstractAnimation::Stopped);

        // The second press lands while the first transition is running. The index goes from 1 to 2
        // and back to 1, so neither press is lost, and a transition is running again afterwards.
        view.forwardButton()->click();
        view.backButton()->click();
        QCOMPARE(view.stepIndex(), 1);
        QCOMPARE(transition->state(), QAbstractAnimation::Running);
        QTRY_COMPARE(transition->state(), QAbstractAnimation::Stopped);

        // The preference changes while the view is open and takes effect with the next press.
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::reduced);
        view.forwardButton()->click();
        QCOMPARE(view.stepIndex(), 2);
        QCOMPARE(transition->state(), QAbstractAnimation::Stopped);
    }

    // Any dismissal counts as seen: Escape (Skip) and closing the window too.
    void walkthroughDismissals_data()
    {
        // The number selects the branch in the test: 0 presses Escape, 1 clicks Skip, and anything
        // else closes the window.
        QTest::addColumn<int>("how");
        QTest::newRow("escape") << 0;
        QTest::newRow("skip") << 1;
        QTest::newRow("close") << 2;
    }

    void walkthroughDismissals()
    {
        QFETCH(int, how);
        // With the onboarding marked as done, present goes straight to the walkthrough.
        defaults().setBool(FirstRunSheets::onboardingCompletedKey(), true);
        FirstRunSheets::present(m_window.get(), *m_store);
        auto *view = qobject_cast<WalkthroughView *>(FirstRunSheets::current(m_window.get()));
        QVERIFY(view);
        if (how == 0)
            QTest::keyClick(view, Qt::Key_Escape);
        else if (how == 1)
            view->skipButton()->click();
        else
            view->close();
        QVERIFY(flag(WalkthroughView::seenKey()));
        QTRY_VERIFY(!FirstRunSheets::current(m_window.get()));
        // Asking again shows that the flag, not just the closed sheet, keeps the walkthrough away.
        FirstRunSheets::present(m_window.get(), *m_store);
        QVERIFY(!FirstRunSheets::current(m_window.get()));
    }

    void missingPictureShowsThePlaceholder()
    {
        // The first member is the image name. No picture goes by this one, so its path comes back
        // empty.
        WalkthroughView::Step missing{QStringLiteral("99-none"), {}, {}, {}};
        QVERIFY(WalkthroughView::picturePath(missing).isEmpty());
        // Loading each picture catches a file that is missing as well as one that cannot be
        // decoded; the message names the image.
        for (const WalkthroughView::Step &step : WalkthroughView::steps())
            QVERIFY2(!QPixmap(WalkthroughView::picturePath(step)).isNull(), qPrintable(step.image));
        WalkthroughView view;
        QVERIFY(!view.showsPlaceholder());
    }

private:
    // Declared before the window, so it is destroyed after it even without cleanup, as the sheets
    // need.
    std::unique_ptr<BookmarkStore> m_store;
    std::unique_ptr<QWidget> m_window;
};

PELK_TEST_CLASS(FirstRunSheetsTest)
#include "FirstRunSheetsTest.moc"
