/*
 * Builds the empty state, the loading skeleton and the indeterminate bar on their own, without a
 * file list, and checks wording, layout, the optional button and motion. Bindings and animation
 * speed come from the shared ShortcutStore and PreferencesStore, which outlive each test, so a
 * test that changes them sets the value it needs first and puts the usual one back at the end.
 */
#include "TestRegistry.h"

#include "Models/Shortcuts/ShortcutStore.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/FileList/FileEmptyState.h"
#include "Views/FileList/IndeterminateBar.h"
#include "Views/FileList/RemoteLoadingSkeleton.h"

#include <QPushButton>
#include <QTest>

using namespace Pelk;

// Lets a Reason travel through a QTest data column and come back out in QFETCH. The macro
// specialises a Qt template, so it stands at global scope and spells out the namespace.
Q_DECLARE_METATYPE(Pelk::FileEmptyState::Reason)

// The empty state's texts and button, and the loading placeholders' motion.
class ListAccessoriesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStateTexts_data()
    {
        QTest::addColumn<FileEmptyState::Reason>("reason");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The blanks around "rep" have to reach the quoted text unchanged, so trimming the filter
        // for display would fail this row.
        QTest::newRow("filter") << FileEmptyState::Reason::filterHidEverything(QStringLiteral(" rep "))
                                << "No matches" << QString::fromUtf8("Nothing matches “ rep ” in this folder.");
        QTest::newRow("permission") << FileEmptyState::Reason::permissionNeeded(QStringLiteral("Documents"))
                                    << "Pelk needs access to Documents"
                                    << QString::fromUtf8("Linux protects this folder. Grant Pelk access in Settings → "
                                                         "Privacy and we won't ask again.");
        QTest::newRow("empty folder") << FileEmptyState::Reason::folderEmpty() << "Nothing here yet"
                                      << "Drop files here to copy them in, or press Ctrl+Alt+N for a new file. "
                                         "Ctrl+K opens the command palette.";
    }

    void emptyStateTexts()
    {
        QFETCH(FileEmptyState::Reason, reason);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        FileEmptyState state(reason);
        QCOMPARE(state.titleText(), title);
        QCOMPARE(state.subtitleText(), subtitle);
        // A screen reader gets the same two texts that are drawn, so a change of wording has to
        // reach both.
        QCOMPARE(state.accessibleName(), title);
        QCOMPARE(state.accessibleDescription(), subtitle);
    }

    // The empty folder's hint names the keys as bound now.
    void emptyStateFollowsTheBindings()
    {
        ShortcutStore::shared().set(KeyShortcut{QStringLiteral("p"), Modifiers{Modifiers::command | Modifiers::shift}},
                                    CommandID::openCommandPalette);
        FileEmptyState state(FileEmptyState::Reason::folderEmpty());
        QCOMPARE(state.subtitleText(), QStringLiteral("Drop files here to copy them in, or press Ctrl+Alt+N for a new file. "
                                                      "Ctrl+Shift+P opens the command palette."));
        // The widget built under the changed binding is asked again, so a subtitle fixed at
        // construction would still say Ctrl+Shift+P and fail.
        ShortcutStore::shared().resetAll();
        QCOMPARE(state.subtitleText(), QStringLiteral("Drop files here to copy them in, or press Ctrl+Alt+N for a new file. "
                                                      "Ctrl+K opens the command palette."));
    }

    // In a pane too short for the whole stack nothing is cut off at an edge: the margins and
    // the symbol give way first, then the help keeps the lines that fit.
    void emptyStateFitsShortPanes_data()
    {
        QTest::addColumn<int>("height");
        QTest::newRow("tall") << 400;
        QTest::newRow("short") << 120;
        QTest::newRow("shorter") << 80;
        QTest::newRow("a title's height") << 48;
    }
    void emptyStateFitsShortPanes()
    {
        QFETCH(int, height);
        FileEmptyState state(FileEmptyState::Reason::folderEmpty());
        state.resize(420, height);
        // grab() renders the widget without showing it. RGB32 leaves out alpha, so pixels can be
        // compared as plain values.
        const QImage picture = state.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The corner counts as background, which holds as long as the widget draws nothing at its
        // very corner.
        const QRgb background = picture.pixel(0, 0);
        // Both start out of range, so a blank picture leaves bottom at -1 and is reported as such
        // before the edges are judged.
        int top = picture.height(), bottom = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != background) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY2(bottom >= 0, "nothing painted");
        // Two rows must stay blank at each edge: in a picture 48 rows high, paint may reach from
        // row 2 to row 45.
        QVERIFY2(top >= 2 && bottom <= picture.height() - 3,
                 qPrintable(QStringLiteral("painted from row %1 to %2 of %3").arg(top).arg(bottom).arg(picture.height())));
    }

    void buttonOnlyWithTitleAndAction()
    {
        FileEmptyState state(FileEmptyState::Reason::permissionNeeded(QStringLiteral("Desktop")));
        state.resize(600, 400);
        // A child of a hidden window is never visible, so without this the checks for a missing
        // button would pass for the wrong reason.
        state.show();
        QVERIFY(!state.actionButton()->isVisible());
        // A title with an empty function, then a function with an empty title: either half alone
        // keeps the button hidden.
        state.setAction(QStringLiteral("Grant Access"), {});
        QVERIFY(!state.actionButton()->isVisible());
        int pressed = 0;
        state.setAction(QString(), [&pressed] { ++pressed; });
        QVERIFY(!state.actionButton()->isVisible());
        state.setAction(QStringLiteral("Grant Access"), [&pressed] { ++pressed; });
        QVERIFY(state.actionButton()->isVisible());
        QCOMPARE(state.actionButton()->text(), QStringLiteral("Grant Access"));
        QTest::mouseClick(state.actionButton(), Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    void placeholdersAnimateOnlyWhileShown()
    {
        // Set before the placeholders are built, because under reduced motion the skeleton would
        // not animate at all.
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::normal);
        RemoteLoadingSkeleton skeleton;
        IndeterminateBar bar;
        QVERIFY(!skeleton.isAnimating());
        QVERIFY(!bar.isAnimating());
        QCOMPARE(bar.phase(), -0.3);
        skeleton.show();
        bar.show();
        QVERIFY(skeleton.isAnimating());
        QVERIFY(bar.isAnimating());
        // The phase moves only while events are processed, so this polls until the bar has left
        // its starting value of -0.3.
        QTRY_VERIFY(bar.phase() > -0.3);
        skeleton.hide();
        bar.hide();
        QVERIFY(!skeleton.isAnimating());
        QVERIFY(!bar.isAnimating());
        // Hiding also rewinds the skeleton, so it starts from phase 0 when it is shown again.
        QCOMPARE(skeleton.phase(), 0.0);
    }

    void reducedMotionKeepsTheSkeletonStill()
    {
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::reduced);
        RemoteLoadingSkeleton skeleton;
        skeleton.show();
        // Gives an animation started by mistake time to tick, so that the phase check below means
        // something.
        QTest::qWait(50);
        QVERIFY(!skeleton.isAnimating());
        QCOMPARE(skeleton.phase(), 0.0);
        QCOMPARE(skeleton.accessibleName(), QString::fromUtf8("Loading…"));
        PreferencesStore::shared().setAnimationSpeed(AnimationSpeedPref::normal);
    }

    void skeletonRowWidths()
    {
        // The widths repeat every eight rows, and sixteen rows cover two turns: row 11 takes entry
        // 11 % 8 = 3, which is 0.7.
        const qreal expected[] = {0.85, 0.6, 0.95, 0.7, 0.5, 0.8, 0.65, 0.9};
        for (int row = 0; row < 16; ++row)
            QCOMPARE(RemoteLoadingSkeleton::widthFraction(row), expected[row % 8]);
    }
};

PELK_TEST_CLASS(ListAccessoriesTest)
#include "ListAccessoriesTest.moc"
