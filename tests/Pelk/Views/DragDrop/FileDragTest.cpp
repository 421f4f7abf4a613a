/*
 * Checks what dragging file rows takes along and how the drag is pictured. The first test feeds a
 * grabbed row and a selection to FileDrag::resolvedURLs() and compares the order of the result.
 * The second checks the text and the picture that DragPreviews makes for one item and for several.
 */
#include "TestRegistry.h"

#include "Views/DragDrop/DragPreviews.h"
#include "Views/FileList/FileDrag.h"

#include <QTest>
#include <QWidget>

using namespace Pelk;

namespace {
QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(path);
}
} // namespace

// What a drag of file rows carries, and what its picture says.
class FileDragTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void carriedItems_data()
    {
        QTest::addColumn<QString>("grabbed");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a selected row among three: it first, the rest by path")
            << "/d/m" << QStringList{"/d/z", "/d/m", "/d/B"} << QStringList{"/d/m", "/d/B", "/d/z"};
        QTest::newRow("an unselected row alone") << "/d/x" << QStringList{"/d/a", "/d/b"} << QStringList{"/d/x"};
        QTest::newRow("the only selected row") << "/d/a" << QStringList{"/d/a"} << QStringList{"/d/a"};
    }

    void carriedItems()
    {
        QFETCH(QString, grabbed);
        QFETCH(QStringList, selection);
        QFETCH(QStringList, expected);
        // A QSet keeps no order, so the order of the result has to come from resolvedURLs(). With
        // /d/m grabbed out of z, m and B, it must give m, then B, then z.
        QSet<QUrl> selected;
        for (const QString &path : selection)
            selected.insert(file(path));
        QStringList carried;
        for (const QUrl &url : FileDrag::resolvedURLs(file(grabbed), selected))
            carried << url.toLocalFile();
        QCOMPARE(carried, expected);
    }

    void previewTexts()
    {
        FileEntry entry;
        entry.setURL(file(QStringLiteral("/d/report.pdf")));
        // One item shows its name; from 2 on the count replaces it.
        QCOMPARE(DragPreviews::filesText(entry, 1), QStringLiteral("report.pdf"));
        QCOMPARE(DragPreviews::filesText(entry, 2), QStringLiteral("2 items"));
        QCOMPARE(DragPreviews::filesText(entry, 3), QStringLiteral("3 items"));
        QWidget source;
        QVERIFY(!DragPreviews::files(&source, entry, 1).isNull());
        QVERIFY(!DragPreviews::files(&source, entry, 3).isNull());
    }
};

PELK_TEST_CLASS(FileDragTest)
#include "FileDragTest.moc"
