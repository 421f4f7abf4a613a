/*
 * Drives the whole inspector column, alone or inside a shell window, through changes of selection,
 * visibility and keyboard focus. A test changes AppState, checks at once which item the sections
 * took, waits with settled() for their loads, and only then reads the loaded data. The git tests
 * run on real repositories in a temporary tree. HeldGit puts its own git in front of the real one,
 * which lets one test keep an old load running while a newer one finishes.
 */
#include "InspectorTestSupport.h"
#include "WindowModelStores.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Models/AppState/PaneState.h"
#include "Models/AppState/TabState.h"
#include "Tags/TagService.h"
#include "Views/Inspector/ClampedLabel.h"
#include "Views/Inspector/InspectorGitSection.h"
#include "Views/Inspector/InspectorHeaderView.h"
#include "Views/Inspector/InspectorMetadataSection.h"
#include "Views/Inspector/InspectorPermissionsSection.h"
#include "Views/Inspector/InspectorPreviewSection.h"
#include "Views/Inspector/InspectorTagsSection.h"
#include "Views/Inspector/InspectorView.h"
#include "Views/Shell/WindowSlot.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QLineEdit>
#include <QToolButton>

#include <sys/stat.h>

using namespace Pelk;
using PelkTest::GitRepo;

namespace {
// QCOMPARE returns from the function it stands in, so a mismatch marks the test as failed and ends
// this loop, while the calling test goes on.
void expectItem(const InspectorView &view, const QUrl &url)
{
    for (const InspectorSection *section : view.sections())
        QCOMPARE(section->url(), url);
}

// Polls the column's own count of running loads. A load that a newer selection has replaced still
// counts, which aSupersededLoadNeverWrites depends on.
bool settled(const InspectorView &view)
{
    return PelkTest::settle([&view] { return view.runningLoads(); });
}

// A git first on PATH that holds every call made inside `slowFolder` until `release` exists,
// then runs the real git.
class HeldGit
{
public:
    // The script compares the physical working directory (pwd -P) with slowFolder as a prefix, so
    // the caller must pass a path with its symbolic links resolved. The path stands unquoted in a
    // shell pattern and must hold no spaces or pattern characters.
    HeldGit(const QString &slowFolder) : m_savedPath(qgetenv("PATH"))
    {
        const QString script = m_dir.filePath(QStringLiteral("git"));
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The waiting branch creates `entered` before it starts polling, so a test that sees that
        // file knows a call is being held. The final exec uses the path from realGit(), because
        // the bare name would find this script again through PATH.
        file.write("#!/bin/sh\ncase \"$(pwd -P)\" in\n  " + QFile::encodeName(slowFolder) + "*)\n    : > '"
                   + QFile::encodeName(entered()) + "'\n    while [ ! -e '" + QFile::encodeName(release())
                   + "' ]; do sleep 0.05; done ;;\nesac\nexec '" + QFile::encodeName(PelkTest::realGit()) + "' \"$@\"\n");
        // Closed before anyone can run it: closing writes out the buffered text, and Linux refuses
        // to execute a file that is still open for writing.
        file.close();
        ::chmod(QFile::encodeName(script).constData(), 0755);
        // The old PATH stays behind the new folder, so the script still finds tools such as sleep.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_savedPath);
    }
    // letGo() also runs here because a failed check returns from the test early, before its own
    // call to letGo(). PATH is put back so that later tests find the usual git.
    ~HeldGit()
    {
        letGo();
        qputenv("PATH", m_savedPath);
    }
    QString release() const { return m_dir.filePath(QStringLiteral("release")); }
    // Made when a call has started waiting.
    QString entered() const { return m_dir.filePath(QStringLiteral("entered")); }
    // Opening the file for writing is enough to create it, and its existence is the whole signal.
    // Calling this again does no harm.
    void letGo() const
    {
        QFile file(release());
        file.open(QIODevice::WriteOnly);
    }

private:
    // Holds the script and both marker files. It is removed with its contents after the
    // destructor's body has run.
    QTemporaryDir m_dir;
    // Kept as raw bytes, so the variable is restored exactly without passing through a text
    // encoding.
    QByteArray m_savedPath;
};
} // namespace

class InspectorColumnTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test; the repositories made below need an author for
    // their commits.
    void initTestCase() { PelkTest::setGitIdentity(); }

    void followsTheWindow()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("Folder"));
        const QList<QUrl> files{QUrl::fromLocalFile(tree.makeFile(QStringLiteral("Folder/a.txt"), "a")),
                                QUrl::fromLocalFile(tree.makeFile(QStringLiteral("Folder/b.md"), "b")),
                                QUrl::fromLocalFile(tree.makeFile(QStringLiteral("Folder/c.json"), "{}"))};
        PelkTest::resetStandardDefaults();
        AppState app(PelkTest::windowStores());
        app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(folder));
        InspectorView view(&app);
        view.resize(280, 900);
        view.show();

        // Nothing selected: the active tab's folder.
        QCOMPARE(view.countText(), QStringLiteral("0 selected"));
        QCOMPARE(view.primaryURL(), QUrl::fromLocalFile(folder));
        // Checked before waiting: the sections take the new URL as soon as the window changes, and
        // their data follows later.
        expectItem(view, QUrl::fromLocalFile(folder));
        QVERIFY(settled(view));
        QVERIFY(view.preview()->isDirectory());
        QCOMPARE(view.metadata()->rows().value(1), QStringLiteral("Items: 3"));

        app.setSelectedURLs({files.at(0)});
        QCOMPARE(view.countText(), QStringLiteral("1 selected"));
        expectItem(view, files.at(0));
        QVERIFY(settled(view));
        QCOMPARE(view.header()->nameLabel()->fullText(), QStringLiteral("a.txt"));
        QCOMPARE(view.metadata()->rows().value(0), QStringLiteral("Kind: TXT file"));

        // Several: one of them, the set's first in its own order, and the whole count.
        const QSet<QUrl> three(files.begin(), files.end());
        app.setSelectedURLs(three);
        QCOMPARE(view.countText(), QStringLiteral("3 selected"));
        // A QSet has no fixed order, so the expected item is read from the set itself; files.at(0)
        // could be a different one.
        QCOMPARE(view.primaryURL(), *three.constBegin());
        expectItem(view, *three.constBegin());

        // The active tab moves on with nothing selected: its new folder.
        app.setSelectedURLs({});
        app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(tree.root()));
        expectItem(view, QUrl::fromLocalFile(tree.root()));
        QVERIFY(settled(view));
    }

    void hiddenAndShownAgainStartsAfresh()
    {
        PelkTest::ShellWindow shell;
        WindowSlot *slot = shell.window->inspectorSlot();
        QVERIFY(!slot->isVisible());
        QVERIFY(!slot->content());
        shell.app->setInspectorVisible(true);
        // QPointer turns null when the view is destroyed, which lets the test tell deletion from
        // hiding.
        QPointer<InspectorView> first = qobject_cast<InspectorView *>(slot->content());
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->width(), 280);
        QVERIFY(settled(*first));
        shell.app->setInspectorVisible(false);
        QVERIFY(!slot->isVisible());
        // QTRY_VERIFY runs the event loop while it waits, so a deletion that is put off until
        // control returns there is seen too.
        QTRY_VERIFY(!first); // gone, not merely hidden
        shell.app->setInspectorVisible(true);
        auto *second = qobject_cast<InspectorView *>(slot->content());
        QVERIFY(second);
        QVERIFY(settled(*second));
        shell.app->setInspectorVisible(false);
    }

    // Tab goes down the column and stays in it until its last control, also past the controls
    // that the sections make when their data arrives.
    void tabGoesDownTheColumn()
    {
        // The repository holds a committed file `a` and an untracked `new.txt`, so moving between
        // them gives the git section different states to show.
        PelkTest::TempTree tree;
        GitRepo work = GitRepo::withFirstCommit(tree.path(QStringLiteral("work")));
        work.write(QStringLiteral("new.txt"), "n\n");
        PelkTest::ShellWindow shell;
        shell.app->activePane()->activeTab()->navigate(QUrl::fromLocalFile(work.path()));
        shell.app->setSelectedURLs({work.url(QStringLiteral("new.txt"))});
        shell.app->setInspectorVisible(true);
        auto *view = qobject_cast<InspectorView *>(shell.window->inspectorSlot()->content());
        QVERIFY(view);
        // Another part of the window makes a control while the column loads (the status bar
        // does on each selection): it comes after the column's first controls in the order.
        auto *elsewhere = new QToolButton(shell.window.get());
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->show();
        QVERIFY(settled(*view));
        // Going to another file and back loads the sections twice more now that `elsewhere`
        // exists. Controls made during those loads are newer than it, and would follow it in the
        // focus order if left where Qt first puts them.
        shell.app->setSelectedURLs({work.url(QStringLiteral("a"))});
        QVERIFY(settled(*view));
        shell.app->setSelectedURLs({work.url(QStringLiteral("new.txt"))});
        QVERIFY(settled(*view));
        QVERIFY(view->git()->repo());

        // The stops Tab visits from where the column enters the window's order, round the window.
        QList<QWidget *> stops;
        // The focus chain is a ring, so the walk ends when it comes back to the view. It also
        // holds widgets that Tab skips, which the condition filters out by policy, visibility and
        // enabled state.
        for (QWidget *at = view->nextInFocusChain(); at != view; at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled())
                stops << at;
        // Counts the unbroken run of stops inside the column from its start. A stop of the column
        // found after that run means that Tab left and came back.
        qsizetype inside = 0;
        while (inside < stops.size() && view->isAncestorOf(stops.at(inside)))
            ++inside;
        for (qsizetype i = inside; i < stops.size(); ++i)
            QVERIFY2(!view->isAncestorOf(stops.at(i)), qPrintable(stops.at(i)->objectName() + QStringLiteral(" comes after leaving the column")));
        // These four make sure the run is not empty or cut short, since the loops above and below
        // would pass with no stops at all.
        QVERIFY(stops.mid(0, inside).contains(view->header()->copyButton()));
        QVERIFY(stops.mid(0, inside).contains(view->tags()->nameField()));
        QVERIFY(stops.mid(0, inside).contains(view->permissions()->editButton()));
        QVERIFY(stops.mid(0, inside).contains(view->git()->button(QStringLiteral("Stage"))));
        QVERIFY(PelkTest::laidOut(*view));
        int lastTop = -1;
        for (const QWidget *stop : stops.mid(0, inside)) {
            const int top = stop->mapTo(view, QPoint(0, 0)).y();
            // The 4 pixels let controls of one row differ a little in their top edge. Comparing
            // with the lowest top so far keeps small steps from adding up: after 100 and 97, a top
            // of 94 fails because 94 < 96.
            QVERIFY2(top >= lastTop - 4, qPrintable(stop->objectName()));
            lastTop = std::max(lastTop, top);
        }
    }

    // In the 280-point column each row of git buttons stays one piece: four side by side, or
    // two and two, never a lone button on a line of its own, and none past the column's edge.
    void gitButtonRowsFoldAsOne()
    {
        PelkTest::TempTree tree;
        GitRepo work = GitRepo::withFirstCommit(tree.path(QStringLiteral("work")));
        PelkTest::resetStandardDefaults();
        AppState app(PelkTest::windowStores());
        app.activePane()->activeTab()->navigate(QUrl::fromLocalFile(work.path()));
        app.setSelectedURLs({work.url(QStringLiteral("a"))});
        InspectorView view(&app);
        view.resize(280, 900);
        view.show();
        QVERIFY(settled(view));
        QVERIFY(view.git()->repo());
        QVERIFY(PelkTest::laidOut(view));
        const QList<QStringList> rows{{"Stage", "Diff", "Blame", "History"}, {"Unstage", "Discard", "Staging", "Commit…"}};
        for (const QStringList &titles : rows) {
            QMap<int, int> perLine; // top edge -> buttons there
            for (const QString &title : titles) {
                QToolButton *button = view.git()->button(title);
                QVERIFY(button && button->isVisible());
                // A button's own position is relative to its parent, so it is mapped to the view
                // before it is compared with other buttons and with the column's edge.
                const QRect frame(button->mapTo(&view, QPoint(0, 0)), button->size());
                QVERIFY2(frame.right() < view.width(), qPrintable(title));
                ++perLine[frame.top()];
            }
            // QMap sorts by key, so the counts run from the top line down. Three buttons and a
            // lone one give {3, 1} and fail.
            const QList<int> counts = perLine.values();
            QVERIFY2(counts == QList<int>{4} || counts == (QList<int>{2, 2}), qPrintable(titles.join(u' ')));
        }
    }

    // Starts a load whose git calls are held, selects another file, and lets the held load finish
    // last. The two files differ in name, branch, tag, mode and text, so a late write by the old
    // load would show in the checks at the end.
    void aSupersededLoadNeverWrites()
    {
        PelkTest::TempTree tree;
        GitRepo slow = GitRepo::withFirstCommit(tree.path(QStringLiteral("slow")));
        // The other repository stays on main, so the branch name tells whose data the git section
        // shows.
        slow.git({QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("slow-branch")});
        slow.write(QStringLiteral("held.md"), "# slow\n");
        GitRepo fast = GitRepo::withFirstCommit(tree.path(QStringLiteral("fast")));
        fast.write(QStringLiteral("quick.txt"), "fast text\n");
        const QString held = slow.filePath(QStringLiteral("held.md"));
        const QString quick = fast.filePath(QStringLiteral("quick.txt"));
        ::chmod(QFile::encodeName(held).constData(), 0600);
        ::chmod(QFile::encodeName(quick).constData(), 0644);
        TagService tags;
        Pelk::blockingWait(tags.addTag({QStringLiteral("slow"), 6}, QUrl::fromLocalFile(held)));
        Pelk::blockingWait(tags.addTag({QStringLiteral("fast"), 2}, QUrl::fromLocalFile(quick)));

        // Installed only after both repositories are set up. The canonical path is what the
        // script's pwd -P will print.
        HeldGit git(QFileInfo(slow.path()).canonicalFilePath());
        PelkTest::resetStandardDefaults();
        AppState app(PelkTest::windowStores());
        InspectorView view(&app);
        view.show();
        app.setSelectedURLs({QUrl::fromLocalFile(held)});
        // Waiting for the marker makes sure the first load is already inside git when the
        // selection changes.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(git.entered()), 20000); // its git calls wait
        QVERIFY(view.git()->isLoading());
        app.setSelectedURLs({QUrl::fromLocalFile(quick)});
        // The second repository lies outside the held folder, so its git calls go straight through
        // and its load can finish first.
        QTRY_VERIFY_WITH_TIMEOUT(!view.git()->isLoading() && view.git()->repo(), 20000);
        QVERIFY(view.runningLoads() > 0); // the held load is still running
        git.letGo();
        // This waits for the released load as well, so whatever it might write has been written
        // before the checks below.
        QVERIFY(settled(view));

        // Only the second item's data, in every section.
        expectItem(view, QUrl::fromLocalFile(quick));
        QCOMPARE(view.header()->nameLabel()->fullText(), QStringLiteral("quick.txt"));
        QCOMPARE(view.metadata()->rows().value(0), QStringLiteral("Kind: TXT file"));
        QCOMPARE(view.tags()->tags(), (QList<Tag>{{QStringLiteral("fast"), 2}}));
        QCOMPARE(view.permissions()->permissions()->octal(), QStringLiteral("644"));
        QCOMPARE(view.git()->repo()->branch, std::optional<QString>(QStringLiteral("main")));
        // The entry's URL is expected with symbolic links resolved, while the sections keep the
        // URL as it was selected.
        QCOMPARE(view.git()->fileEntry()->url, QUrl::fromLocalFile(QFileInfo(quick).canonicalFilePath()));
        QVERIFY(view.preview()->kind());
        QVERIFY(view.preview()->findChild<ClampedLabel *>()->fullText().startsWith(QStringLiteral("fast text")));
    }
};

PELK_TEST_CLASS(InspectorColumnTest)

#include "InspectorColumnTest.moc"
