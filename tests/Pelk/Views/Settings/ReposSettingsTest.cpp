/*
 * Tests the repositories pane together with a real discovery object, from the buttons and fields
 * down to the stored preferences, the timers and the repositories found. A test builds a
 * ReposPane, acts on its widgets and then reads the visible rows, the written defaults or the
 * discovery's own list. The clock given to discovery never fires a callback, so periodic work
 * cannot disturb a test, yet it shows which repeating timers are running. Scans are real and
 * finish later, so tests wait for isScanning() to turn false before reading results.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Git/GitService.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Models/Repositories/DiscoveryClock.h"
#include "Models/Repositories/RepoDiscovery.h"
#include "Models/Repositories/RepoDiscoverySettings.h"
#include "Platform/Paths.h"
#include "Views/Settings/ReposSettingsView.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <chrono>

using namespace Pelk;
using namespace std::chrono_literals;

namespace {

// A clock whose time stands still: it only remembers the repeating timers that are running.
class StillClock : public DiscoveryClock
{
public:
    // One entry for each repeating timer ever started. Entries are not removed; the flag shared
    // with the timer tells whether it still runs.
    struct Running
    {
        std::chrono::milliseconds period;
        std::shared_ptr<bool> alive;
    };
    explicit StillClock(std::shared_ptr<QList<Running>> timers) : m_timers(std::move(timers)) {}
    // Returns the same moment at each call, so nothing grows older during a test.
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1740000000, Qt::UTC); }
    // The callback is dropped and never runs. The caller stops the timer by destroying the
    // returned object, which clears the flag in the list.
    std::unique_ptr<Timer> repeat(std::chrono::milliseconds period, std::function<void()>) override
    {
        auto alive = std::make_shared<bool>(true);
        m_timers->append({period, alive});
        return std::make_unique<StillTimer>(alive);
    }
    // One-shot timers are left out of the list, so repeating() does not report them. The caller
    // still gets a valid object to hold.
    std::unique_ptr<Timer> once(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<StillTimer>(std::make_shared<bool>(true));
    }

private:
    class StillTimer : public Timer
    {
    public:
        explicit StillTimer(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
        ~StillTimer() override { *m_alive = false; }

    private:
        std::shared_ptr<bool> m_alive;
    };
    // Shared with the fixture, because the clock itself is handed over to the discovery and the
    // test could not reach it there.
    std::shared_ptr<QList<Running>> m_timers;
};

// The repositories pane over a discovery of its own: files in a temporary folder, real git,
// the still clock; the chooser answers with `chosen`.
struct ReposPane
{
    // The tree and git are declared before the discovery that uses them, so they are destroyed
    // after it.
    PelkTest::TempTree tree;
    GitService git;
    std::shared_ptr<QList<StillClock::Running>> timers = std::make_shared<QList<StillClock::Running>>();
    std::unique_ptr<RepoDiscovery> discovery;
    // Empty means the chooser was cancelled, which is how a new fixture starts.
    std::optional<QUrl> chosen;
    std::unique_ptr<ReposSettingsView> pane;

    ReposPane()
    {
        // This class has no init(), so the fixture clears the defaults itself, before the
        // discovery and the pane are built over the shared preferences.
        PelkTest::resetStandardDefaults();
        discovery = std::make_unique<RepoDiscovery>(git, PreferencesStore::shared(),
                                                    RepoDiscoveryFiles::in(tree.makeDir(QStringLiteral("support"))),
                                                    std::make_unique<StillClock>(timers));
        // The callback reads `chosen` when it is called, so a test can change the answer between
        // clicks. It captures this, so the fixture has to stay where it was constructed.
        pane = std::make_unique<ReposSettingsView>(
            *discovery, [this](const QUrl &, const QString &, const QString &) { return chosen; });
        pane->show();
    }
    ~ReposPane()
    {
        // The pane was built on the discovery and goes first. The discovery is flushed while it
        // and its temporary folder still exist, and the defaults are reset last, once neither
        // object is left.
        pane.reset();
        discovery->flush();
        discovery.reset();
        PelkTest::resetStandardDefaults();
    }
    // Periods of the timers still running, in the order they were started; tests compare that
    // order too.
    QList<std::chrono::milliseconds> repeating() const
    {
        QList<std::chrono::milliseconds> periods;
        for (const StillClock::Running &timer : *timers) {
            if (*timer.alive)
                periods << timer.period;
        }
        return periods;
    }
    // Skips labels that are hidden, such as those of removed rows awaiting deletion. The order is
    // that of the pane's child objects, not of their positions on screen.
    QStringList rows() const
    {
        QStringList shown;
        for (const QLabel *label : pane->findChildren<QLabel *>(QStringLiteral("searchRoot"))) {
            if (label->isVisibleTo(pane.get()))
                shown << label->text();
        }
        return shown;
    }
    QStringList listed() const
    {
        QStringList names;
        for (const DiscoveredRepo &repo : discovery->repos())
            names << repo.name;
        return names;
    }
    // makeDir() supplies the folder's path to git. A failed check leaves this helper only, not the
    // test that called it.
    void gitInit(const QString &relative)
    {
        QCOMPARE(PelkTest::runTool(QStringLiteral("/usr/bin/git"), {QStringLiteral("init"), QStringLiteral("-q"), tree.makeDir(relative)}), 0);
    }
};

// Undefined until roots have been written, which lets a test tell "never stored" from a stored
// list.
QJsonValue storedRoots()
{
    return PelkTest::writtenDefaults().value(QStringLiteral("repoDiscoveryRoots"));
}

} // namespace

class ReposSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Roots are shown as stored; adding and removing write the whole list back, normalised.
    void searchRoots()
    {
        ReposPane repos;
        QCOMPARE(repos.rows(), QStringList{"~/"});
        auto *add = PelkTest::named<QPushButton>(repos.pane.get(), QStringLiteral("addSearchRoot"));
        add->click(); // cancelled
        // "~/" is displayed as the default without being stored, and a cancelled chooser must not
        // write it either.
        QVERIFY(storedRoots().isUndefined());

        const QString home = QDir::cleanPath(Paths::homeDir());
        repos.chosen = QUrl::fromLocalFile(home);
        add->click();
        QCOMPARE(repos.rows(), (QStringList{"~/", home}));
        // The first addition also writes out the default root. "~/" and the absolute home path
        // name the same folder but are kept as two entries, joined by a newline.
        QCOMPARE(storedRoots().toString(), QStringLiteral("~/\n") + home);
        add->click(); // listed already
        QCOMPARE(repos.rows(), (QStringList{"~/", home}));

        PreferencesStore::shared().setRepoDiscoveryRoots(QStringLiteral("  /srv/a\n\n\t/srv/b  \n/srv/a\n"));
        // Splitting at newlines gives five parts; trimming and dropping the two blank ones leaves
        // three rows. The repeated /srv/a stays, since duplicates are refused only when adding.
        QCOMPARE(repos.rows(), (QStringList{"/srv/a", "/srv/b", "/srv/a"}));
        // There are rows 0 to 2 only. An index outside them must leave the text untouched, without
        // even tidying its spaces.
        repos.pane->removeRoot(7);
        QCOMPARE(storedRoots().toString(), QStringLiteral("  /srv/a\n\n\t/srv/b  \n/srv/a\n"));
        // By keyboard: the keys move on to the row that takes the removed one's place, and to
        // "Add Search Root…" once the list is empty.
        QApplication::setActiveWindow(repos.pane.get());
        const auto removeButton = [&repos](int row) {
            QList<QToolButton *> shown; // rows made before are hidden until they go
            for (QToolButton *button : repos.pane->findChildren<QToolButton *>(QStringLiteral("removeSearchRoot"))) {
                if (button->isVisibleTo(repos.pane.get()))
                    shown << button;
            }
            return shown.at(row);
        };
        removeButton(1)->setFocus();
        // Keys go to whichever widget has focus, so each further press also tests where the
        // previous removal put it. The rows shrink from a, b, a to a, a, then to a, then to none.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // A real removal writes the tidied list. Only the chosen row goes, so both copies of
        // /srv/a remain.
        QCOMPARE(storedRoots().toString(), QStringLiteral("/srv/a\n/srv/a"));
        QTRY_COMPARE(repos.rows(), (QStringList{"/srv/a", "/srv/a"}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("removeSearchRoot"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(storedRoots().toString(), QStringLiteral("/srv/a"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(storedRoots().toString(), QString());
        QTRY_VERIFY(repos.rows().isEmpty());
        QCOMPARE(QApplication::focusWidget(), add);
        // Discovery then scans the home folder.
        const QList<QUrl> scanned = RepoDiscoverySettings::roots(PreferencesStore::shared());
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(QDir::cleanPath(scanned.first().toLocalFile()), home);
    }

    // Five steps up from 3 would reach 8 but stop at 6; eight steps down from there would reach -2
    // but stop at 1. The stored value must be the limited one as well.
    void depthStaysWithinOneToSix()
    {
        ReposPane repos;
        QSpinBox *depth = repos.pane->depthStepper();
        QCOMPARE(depth->value(), 3);
        depth->setFocus();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(depth, Qt::Key_Up);
        QCOMPARE(depth->value(), 6);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("repoDiscoveryDepth")), QJsonValue(6));
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(depth, Qt::Key_Down);
        QCOMPARE(depth->value(), 1);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("repoDiscoveryDepth")), QJsonValue(1));
    }

    // "Off" stores 0 and discovery then runs no rescan timer; the other choices set its period.
    void offStoresZeroAndStopsTheRescans()
    {
        ReposPane repos;
        // 1800 s is the rescan period, shown below as "30 minutes". The 60 s timer is a separate
        // one that keeps running when rescans are off.
        QCOMPARE(repos.repeating(), (QList<std::chrono::milliseconds>{1800s, 60s}));
        auto *interval = PelkTest::named<QComboBox>(repos.pane.get(), QStringLiteral("repoDiscoveryAutoRefreshInterval"));
        QCOMPARE(interval->currentText(), QStringLiteral("30 minutes"));
        interval->setCurrentIndex(0);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("repoDiscoveryAutoRefreshInterval")), QJsonValue(0));
        QCOMPARE(repos.repeating(), QList<std::chrono::milliseconds>{60s});
        interval->setCurrentIndex(3);
        // The order shows that the 60 s timer was started anew too: had the earlier one kept
        // running, its entry would come before the 3600 s one.
        QCOMPARE(repos.repeating(), (QList<std::chrono::milliseconds>{3600s, 60s}));
    }

    // "Refresh now" cannot be pressed twice while its scan runs and finds a new repository;
    // "Reset discovery cache" empties the list and scans again; the hidden repositories open.
    void maintenance()
    {
        ReposPane repos;
        // Limits the scan to a folder inside the temporary tree, so repositories in the real home
        // folder cannot appear in the results.
        PreferencesStore::shared().setRepoDiscoveryRoots(repos.tree.makeDir(QStringLiteral("work")));
        repos.gitInit(QStringLiteral("work/one"));
        QPushButton *refresh = repos.pane->refreshButton();
        QVERIFY(refresh->isEnabled());
        QVERIFY(!repos.pane->scanningIndicator()->isVisible());
        refresh->click();
        // No events are processed between the click and these checks, so the scan must be marked
        // as running, and the button disabled, before click() returns.
        QVERIFY(repos.discovery->isScanning());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(repos.pane->scanningIndicator()->isVisible());
        QTRY_VERIFY(!repos.discovery->isScanning());
        QVERIFY(refresh->isEnabled());
        QCOMPARE(repos.listed(), QStringList{"one"});

        repos.gitInit(QStringLiteral("work/two"));
        refresh->click();
        QTRY_VERIFY(!repos.discovery->isScanning());
        QCOMPARE(repos.listed(), (QStringList{"one", "two"}));

        PelkTest::named<QPushButton>(repos.pane.get(), QStringLiteral("resetDiscoveryCache"))->click();
        // The list is emptied and the new scan begun within the click. Both repositories come back
        // afterwards because they are still on disk.
        QVERIFY(repos.listed().isEmpty());
        QVERIFY(!refresh->isEnabled());
        QTRY_VERIFY(!repos.discovery->isScanning());
        QCOMPARE(repos.listed(), (QStringList{"one", "two"}));

        PelkTest::named<QPushButton>(repos.pane.get(), QStringLiteral("showHiddenRepos"))->click();
        // The click must return with the dialog open, so it cannot block until the dialog closes.
        // QPointer turns null on deletion, so the last check proves that rejecting the dialog
        // destroys it and does not merely hide it.
        QPointer<QDialog> hidden = repos.pane->hiddenReposSheet();
        QVERIFY(hidden);
        QTRY_VERIFY(hidden->isVisible());
        QCOMPARE(hidden->windowTitle(), QStringLiteral("Hidden Repos"));
        hidden->reject();
        QTRY_VERIFY(!hidden);
    }
};

PELK_TEST_CLASS(ReposSettingsTest)
#include "ReposSettingsTest.moc"
