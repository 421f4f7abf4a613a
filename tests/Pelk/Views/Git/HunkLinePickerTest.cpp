#include "TestRegistry.h"

#include "Git/UnifiedDiff.h"
#include "Views/Git/HunkLinePickerSheet.h"
#include "Views/Git/HunkLinesModel.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace Pelk;

namespace {

// Context, a removed SQL comment ("-- x" reads "--- x"), an added "++ y" ("+++ y"), a plain
// change and git's notice.
const QByteArray hunkText = "@@ -1,4 +1,4 @@ heading\n keep\n--- x\n+++ y\n-old\n+new\n\\ No newline at end of file\n";

struct Picker
{
    std::optional<QSet<int>> applied;
    bool cancelled = false;
    HunkLinePickerSheet sheet;

    explicit Picker(const QByteArray &text = hunkText)
        : sheet(extractHunks(text).first(), LinePickDirection::stage, [this](const QSet<int> &ids) { applied = ids; },
                [this] { cancelled = true; })
    {
    }
    QString footer() const { return sheet.footerLabel()->text(); }
};

} // namespace

class HunkLinePickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every change line is ticked at first; context, the "@@" line and the notice cannot be
    // picked; rows show their text without the marker (the notice whole). The window is titled
    // by what it does.
    void rows()
    {
        Picker picker;
        QCOMPARE(picker.sheet.windowTitle(), QStringLiteral("Stage selected lines"));
        HunkLinesModel *model = picker.sheet.model();
        QCOMPARE(picker.sheet.picked(), (QSet<int>{2, 3, 4, 5}));
        QCOMPARE(picker.footer(), QStringLiteral("4 lines selected"));
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            const bool checkable = model->flags(index) & Qt::ItemIsUserCheckable;
            shown << (checkable ? "[x] " : "    ") + index.data(HunkLinesModel::SignRole).toString() + index.data().toString();
        }
        QCOMPARE(shown, (QStringList{"    @@@ -1,4 +1,4 @@ heading", "     keep", "[x] --- x", "[x] +++ y", "[x] -old", "[x] +new",
                                     "     \\ No newline at end of file"}));
    }

    // "None" and "All"; Space on the current row; the footer's wording; Return applies only
    // with something ticked, and hands back the ticked ids.
    void pickingAndApplying()
    {
        Picker picker;
        picker.sheet.show();
        picker.sheet.noneButton()->click();
        QCOMPARE(picker.footer(), QStringLiteral("Nothing selected"));
        QVERIFY(!picker.sheet.applyButton()->isEnabled());
        QTest::keyClick(picker.sheet.list(), Qt::Key_Return);
        QVERIFY(!picker.applied);
        picker.sheet.allButton()->click();
        QCOMPARE(picker.sheet.picked().size(), 4);
        QCOMPARE(picker.sheet.list()->currentIndex().row(), 2); // the first line that can be picked
        QTest::keyClick(picker.sheet.list(), Qt::Key_Space);
        QCOMPARE(picker.footer(), QStringLiteral("3 lines selected"));
        for (const int row : {3, 4}) {
            picker.sheet.list()->setCurrentIndex(picker.sheet.model()->index(row));
            QTest::keyClick(picker.sheet.list(), Qt::Key_Space);
        }
        QCOMPARE(picker.footer(), QStringLiteral("1 line selected"));
        picker.sheet.list()->setCurrentIndex(picker.sheet.model()->index(1)); // context: nothing to tick
        QTest::keyClick(picker.sheet.list(), Qt::Key_Space);
        QCOMPARE(picker.footer(), QStringLiteral("1 line selected"));
        QTest::keyClick(picker.sheet.list(), Qt::Key_Return);
        QCOMPARE(picker.applied, std::optional<QSet<int>>(QSet<int>{5}));
        QVERIFY(!picker.cancelled);
    }

    void escapeCancels()
    {
        Picker picker;
        picker.sheet.show();
        QTest::keyClick(picker.sheet.list(), Qt::Key_Escape);
        QVERIFY(picker.cancelled);
        QVERIFY(!picker.applied);
    }

    // A hunk of context only opens with nothing to apply.
    void nothingToPick()
    {
        Picker picker("@@ -1,2 +1,2 @@\n a\n b\n");
        QCOMPARE(picker.footer(), QStringLiteral("Nothing selected"));
        QVERIFY(!picker.sheet.applyButton()->isEnabled());
    }
};

PELK_TEST_CLASS(HunkLinePickerTest)
#include "HunkLinePickerTest.moc"
