/*
 * Checks the row delegate by its pixels: a list of sample rows is shown, its viewport is grabbed
 * as an image, and colours and grey levels are read inside the cell rectangles that the delegate
 * itself reports. Row states are switched by writing item roles, after which the image is compared
 * with an earlier one, with a plain row or with pure white. The tests that grab an image first
 * wait until the view is exposed.
 */
#include "TestRegistry.h"

#include "Git/GitFileEntry.h"
#include "Views/FileList/FileListRoles.h"
#include "Views/FileList/FileRowDelegate.h"
#include "Views/FileList/FileRowTexts.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>

using namespace Pelk;

// Lets QTest carry a Density in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(Pelk::Density)

namespace {
// The values are model row numbers, so they must follow the order of the appendRow() calls in
// RowList. rowCount stays last and equals the number of rows, 6.
enum Row { notes, folder, big, added, ignored, remote, rowCount };

QStandardItem *rowFor(const QString &name, qint64 size, bool isFolder, const QString &scheme = QStringLiteral("file"))
{
    FileEntry entry;
    entry.setURL(scheme == QLatin1String("file") ? QUrl::fromLocalFile(QStringLiteral("/rows/") + name)
                                                : QUrl(scheme + QStringLiteral("://host/rows/") + name));
    entry.setName(name);
    entry.setSize(size);
    entry.setDirectory(isFolder);
    // One hour before the real clock, so the row has a valid date and its modified cell has text
    // to draw.
    entry.setModifiedDate(QDateTime::currentDateTime().addSecs(-3600));
    // Has no owner yet; the model takes it over in appendRow().
    auto *item = new QStandardItem(name);
    item->setData(QVariant::fromValue(entry), FileListRole::Entry);
    item->setData(true, FileListRole::InRepo);
    return item;
}

// Takes the URL from the entry already stored in the item, so the Entry role must be set first.
void setGit(QStandardItem *item, GitFileStatus index, GitFileStatus workTree)
{
    GitFileEntry git;
    git.url = item->data(FileListRole::Entry).value<FileEntry>().url();
    git.indexStatus = index;
    git.workTreeStatus = workTree;
    item->setData(QVariant::fromValue(git), FileListRole::GitEntry);
}

struct RowList
{
    // The view only points to the model and the delegate. Members are destroyed in reverse order,
    // so the view has to stay last to go before both.
    QStandardItemModel model;
    FileRowDelegate delegate;
    QListView view;

    explicit RowList(Density density)
    {
        model.appendRow(rowFor(QStringLiteral("notes.txt"), 12'000, false));
        QStandardItem *projects = rowFor(QStringLiteral("Projects"), 0, true);
        projects->setData(3, FileListRole::FolderItemCount);
        model.appendRow(projects);
        model.appendRow(rowFor(QStringLiteral("disk.iso"), 2'000'000'000, false));
        QStandardItem *addedFile = rowFor(QStringLiteral("new.cpp"), 100, false);
        setGit(addedFile, GitFileStatus::added, GitFileStatus::unmodified);
        model.appendRow(addedFile);
        QStandardItem *ignoredFile = rowFor(QStringLiteral("build.log"), 100, false);
        setGit(ignoredFile, GitFileStatus::unmodified, GitFileStatus::ignored);
        model.appendRow(ignoredFile);
        model.appendRow(rowFor(QStringLiteral("remote.txt"), 5, false, QStringLiteral("sftp")));
        delegate.setDensity(density);
        view.setItemDelegate(&delegate);
        // Lets the view take one row's size for all rows, which fits since the height depends on
        // the density and not on the entry.
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(720, 400);
        view.show();
    }

    QRect rect(int row) const { return view.visualRect(model.index(row, 0)); }
    // Pending events run first, so changes made to the item roles have reached the view before it
    // is rendered.
    QImage grab()
    {
        QTest::qWait(0);
        return view.viewport()->grab().toImage();
    }
    // Uses the rectangle the view gives the row, so the cells are in viewport coordinates and can
    // be looked up in a grabbed image.
    FileRowLayout::Cells cells(int row) const
    {
        QStyleOptionViewItem option;
        option.rect = rect(row);
        return delegate.cellsFor(option, model.index(row, 0));
    }
};

// Counts the pixels in the area that pass the test. The area is clipped to the image, so one that
// lies wholly outside counts 0. Viewport coordinates serve as pixel positions, which needs a
// device pixel ratio of 1.
int countPixels(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

// Returns the lowest grey level in the area, from 0 for black to 255 for white. The callback keeps
// the minimum and returns false because the count is not used. An empty area gives 255, the same
// as a blank white one.
int darkest(const QImage &image, const QRect &area)
{
    int value = 255;
    countPixels(image, area, [&value](const QColor &c) {
        value = std::min(value, qGray(c.rgb()));
        return false;
    });
    return value;
}
} // namespace

// Rows drawn by the delegate into an offscreen view.
class FileRowDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The height is the larger of line height and image icon plus the padding twice. Where the
    // icon is the larger, comfortable gives 24 + 2 * 8 = 40, cozy 20 + 2 * 5 = 30 and compact 16 +
    // 2 * 2 = 20.
    void rowHeightsFollowTheDensity_data()
    {
        QTest::addColumn<Density>("density");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("imageIcon");
        QTest::newRow("comfortable") << Density::comfortable << 14 << 8 << 24;
        QTest::newRow("cozy") << Density::cozy << 13 << 5 << 20;
        QTest::newRow("compact") << Density::compact << 12 << 2 << 16;
    }

    void rowHeightsFollowTheDensity()
    {
        QFETCH(Density, density);
        QFETCH(int, fontSize);
        QFETCH(int, padding);
        QFETCH(int, imageIcon);
        RowList rows(density);
        QCOMPARE(rows.delegate.rowFont().pixelSize(), fontSize);
        // Measured here and not tabled, because the line height depends on the font the platform
        // supplies.
        const int lineHeight = int(std::ceil(QFontMetricsF(rows.delegate.rowFont()).height()));
        QVERIFY(std::abs(rows.rect(0).height() - (std::max(lineHeight, imageIcon) + 2 * padding)) <= 1);
        // Ordinary icons take a 16-point frame at every density, so names start together.
        QCOMPARE(rows.cells(Row::notes).icon.width(), 16.0);
        QCOMPARE(rows.cells(Row::notes).name.left(), rows.cells(Row::folder).name.left());
    }

    void densityChangesAreAnnounced()
    {
        FileRowDelegate delegate;
        delegate.setDensity(Density::comfortable);
        // The spy starts after the first setDensity(), so the count of 1 belongs to the change to
        // compact alone.
        QSignalSpy changed(&delegate, &FileRowDelegate::metricsChanged);
        delegate.setDensity(Density::compact);
        QCOMPARE(changed.count(), 1);
        QVERIFY(delegate.rowHeight() < FileRowMetrics::of(Density::comfortable).rowHeight(20));
    }

    void paintsBadgesSizesAndSelection()
    {
        RowList rows(Density::comfortable);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.view));
        rows.view.selectionModel()->select(rows.model.index(Row::notes, 0), QItemSelectionModel::Select);
        const QImage image = rows.grab();

        // The selected row is tinted with the accent; an unselected one is not.
        const QColor selectedEdge = image.pixelColor(rows.rect(Row::notes).left() + 3, rows.rect(Row::notes).center().y());
        // Sampled at the same offset as in the selected row, 3 pixels in at mid-height, so the
        // backgrounds are compared at matching places.
        const QColor plainEdge = image.pixelColor(rows.rect(Row::folder).left() + 3, rows.rect(Row::folder).center().y());
        QVERIFY(selectedEdge != plainEdge);
        QVERIFY(selectedEdge.blue() > selectedEdge.red());

        // A green "A" badge after the name of the added file.
        const auto green = [](const QColor &c) { return c.green() > c.red() + 50 && c.green() > c.blue() + 20; };
        QVERIFY(countPixels(image, rows.cells(Row::added).name.toAlignedRect(), green) > 5);
        // The counter-check: a row without Git data has no green in its name cell, so the pixels
        // found above come from the badge.
        QCOMPARE(countPixels(image, rows.cells(Row::notes).name.toAlignedRect(), green), 0);

        // A size over 999,999,999 bytes is drawn in the accent colour.
        const auto bluish = [](const QColor &c) { return c.blue() > c.red() + 60; };
        // The big row holds 2,000,000,000 bytes, well over the limit, and the notes row below only
        // 12,000.
        QVERIFY(countPixels(image, rows.cells(Row::big).size.toAlignedRect(), bluish) > 3);
        QCOMPARE(countPixels(image, rows.cells(Row::notes).size.toAlignedRect(), bluish), 0);

        // The remote row's document symbol and every row's texts are drawn.
        QVERIFY(darkest(image, rows.cells(Row::remote).icon.toAlignedRect()) < 200);
        for (int row = 0; row < Row::rowCount; ++row)
            QVERIFY(darkest(image, rows.cells(row).modified.toAlignedRect()) < 200);

        // An ignored file's name is dimmed.
        QVERIFY(darkest(image, rows.cells(Row::ignored).name.toAlignedRect())
                > darkest(image, rows.cells(Row::notes).name.toAlignedRect()) + 40);
    }

    void staleAndDraggedRowsAreDimmed()
    {
        RowList rows(Density::cozy);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.view));
        // The baseline. Dimming makes text lighter on the white background, so the darkest grey
        // level of the name must rise with each state added.
        const int before = darkest(rows.grab(), rows.cells(Row::notes).name.toAlignedRect());
        rows.model.item(Row::notes)->setData(true, FileListRole::Stale);
        const int stale = darkest(rows.grab(), rows.cells(Row::notes).name.toAlignedRect());
        // Stale is still set, so this measures both states together and shows that their dimming
        // adds up.
        rows.model.item(Row::notes)->setData(true, FileListRole::Dragging);
        const int both = darkest(rows.grab(), rows.cells(Row::notes).name.toAlignedRect());
        QVERIFY(stale > before + 40);
        QVERIFY(both > stale + 20);
    }

    void renamingRowLeavesTheNameToTheEditor()
    {
        RowList rows(Density::comfortable);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.view));
        rows.model.item(Row::added)->setData(true, FileListRole::Renaming);
        const QImage image = rows.grab();
        // 255 means that every pixel of the cell is white: the "A" badge is left out along with
        // the name.
        QCOMPARE(darkest(image, rows.cells(Row::added).name.toAlignedRect()), 255);

        // A child of the viewport, so its geometry is in the same coordinates as the cells.
        // Declared after rows, it is destroyed before its parent.
        QLineEdit editor(rows.view.viewport());
        QStyleOptionViewItem option;
        option.rect = rows.rect(Row::added);
        rows.delegate.updateEditorGeometry(&editor, option, rows.model.index(Row::added, 0));
        const QRectF name = rows.cells(Row::added).name;
        QVERIFY(std::abs(editor.geometry().left() - name.left()) <= 4);
        QVERIFY(editor.geometry().right() <= name.right() + 1);
        QVERIFY(rows.rect(Row::added).contains(editor.geometry().center()));
    }

    void badgeToolTip()
    {
        RowList rows(Density::comfortable);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.view));
        const QRectF name = rows.cells(Row::added).name;
        const qreal textWidth = QFontMetricsF(rows.delegate.rowFont()).horizontalAdvance(QStringLiteral("new.cpp"));
        // The badge follows the name, so a point 10 pixels past the end of the text falls on it.
        const QPoint onBadge(int(name.left() + textWidth + 10), int(name.center().y()));
        QStyleOptionViewItem option;
        option.rect = rows.rect(Row::added);
        // The event is built by hand and passed straight to the delegate, so no mouse movement or
        // tooltip delay is involved.
        QHelpEvent event(QEvent::ToolTip, onBadge, rows.view.viewport()->mapToGlobal(onBadge));
        QVERIFY(rows.delegate.helpEvent(&event, &rows.view, option, rows.model.index(Row::added, 0)));
        QCOMPARE(QToolTip::text(), QStringLiteral("Git: added"));
        // The tooltip is shared by the whole application, so it is hidden before the next test.
        QToolTip::hideText();
    }

    void rowTextsGivenByTheModelAreDrawnAsGiven()
    {
        RowList rows(Density::comfortable);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.view));
        const QRect kind = rows.cells(Row::notes).kind.toAlignedRect();
        // Taken before the RowTexts role is set. It proves that the kind is normally drawn,
        // without which the blank cell at the end would show nothing.
        const int drawn = darkest(rows.grab(), kind);
        FileRowTexts texts = FileRowText::make(rows.model.item(Row::notes)->data(FileListRole::Entry).value<FileEntry>(),
                                               std::nullopt, std::nullopt);
        // Only the kind is emptied. A delegate that worked out the kind from the entry again would
        // still draw it, and the last comparison would fail.
        texts.kind.clear();
        rows.model.item(Row::notes)->setData(QVariant::fromValue(texts), FileListRole::RowTexts);
        QVERIFY(drawn < 200);
        QCOMPARE(darkest(rows.grab(), kind), 255);
    }
};

PELK_TEST_CLASS(FileRowDelegateTest)
#include "FileRowDelegateTest.moc"
