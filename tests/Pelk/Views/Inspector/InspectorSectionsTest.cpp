/*
 * Checks the inspector's metadata, permissions and header widgets and the line clamping used for
 * long labels. Each widget test puts one widget into a SectionWindow, makes files in a temporary
 * tree and shows their URLs. show() comes back only when the load has ended, so the checks after
 * it read finished rows and labels. Expected values come from outside the widgets where that is
 * possible: df and ls for volume and folder figures, chmod for modes, font metrics for widths. The
 * clamping test needs no window and calls the static function once per data row.
 */
#include "InspectorTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Inspection/StatHelper.h"
#include "Platform/ByteCountFormatter.h"
#include "Views/Inspector/ClampedLabel.h"
#include "Views/Inspector/InspectorEmptyState.h"
#include "Views/Inspector/InspectorHeaderView.h"
#include "Views/Inspector/InspectorMetadataSection.h"
#include "Views/Inspector/InspectorPermissionsSection.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QToolButton>
#include <QToolButton>

#include <sys/stat.h>

using namespace Pelk;
using PelkTest::SectionWindow;
using PelkTest::runTool;

namespace {
// df -B1's size and available bytes of the file system at path.
std::optional<std::pair<qint64, qint64>> dfFigures(const QString &path)
{
    QByteArray output;
    if (runTool(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=size,avail"), path}, &output) != 0)
        return std::nullopt;
    // The first output line is df's heading, so the figures are taken from the second.
    // simplified() folds the padding between the columns: "  1000   400" becomes "1000 400" and
    // splits into two numbers. Without a second line, value(1) is empty and splits into one empty
    // part, which the size check turns into nullopt.
    const QList<QByteArray> numbers = output.split('\n').value(1).simplified().split(' ');
    if (numbers.size() != 2)
        return std::nullopt;
    return std::pair(numbers.at(0).toLongLong(), numbers.at(1).toLongLong());
}

// Counts entries by counting line feeds, as ls writes one name per line when its output is not a
// terminal. -A includes dot files but leaves out "." and "..", so the folder made below with .env,
// b and c gives 3.
qint64 lsCount(const QString &folder)
{
    QByteArray output;
    runTool(QStringLiteral("ls"), {QStringLiteral("-A"), folder}, &output);
    return output.count('\n');
}
} // namespace

class InspectorSectionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void metadataOfFilesAndFolders()
    {
        PelkTest::TempTree tree;
        const QString report = tree.makeFile(QStringLiteral("report.pdf"), QByteArray(2048, 'p'));
        const QString readme = tree.makeFile(QStringLiteral("README"), "r");
        const QString folder = tree.makeDir(QStringLiteral("Folder"));
        // A hidden file, a plain file and a subfolder: the Items row has to count all three kinds
        // to agree with ls.
        tree.makeFile(QStringLiteral("Folder/.env"), "A=1");
        tree.makeFile(QStringLiteral("Folder/b"), "b");
        tree.makeDir(QStringLiteral("Folder/c"));
        SectionWindow<InspectorMetadataSection> shown;
        InspectorMetadataSection &section = *shown.section;

        shown.show(QUrl::fromLocalFile(report));
        QCOMPARE(section.title(), QStringLiteral("Metadata"));
        QStringList rows = section.rows();
        QCOMPARE(rows.value(0), QStringLiteral("Kind: PDF file"));
        QCOMPARE(rows.value(1), QStringLiteral("Size: ") + ByteCountFormatter::format(2048));
        QVERIFY(rows.value(2).startsWith(QStringLiteral("Modified: Today, ")));
        // Created shows where the file system keeps a birth time.
        const bool birthTimes = StatHelper::stat(report).created.has_value();
        // The row count is checked as well as the texts, so a birth time that is missing must drop
        // the whole Created row and not leave an empty one.
        QCOMPARE(rows.size(), birthTimes ? 4 : 3);
        if (birthTimes)
            QVERIFY(rows.value(3).startsWith(QStringLiteral("Created: Today, ")));

        shown.show(QUrl::fromLocalFile(readme));
        QCOMPARE(section.rows().value(0), QStringLiteral("Kind: File"));

        shown.show(QUrl::fromLocalFile(folder));
        rows = section.rows();
        QCOMPARE(rows.value(0), QStringLiteral("Kind: Folder"));
        QCOMPARE(rows.value(1), QStringLiteral("Items: ") + QString::number(lsCount(folder)));
        QVERIFY(!rows.join(u'|').contains(QStringLiteral("Size:")));

        // An item gone since it was chosen shows its kind, from its name, and nothing else.
        QVERIFY(QFile::remove(report));
        // The file is already removed, so this load has only the URL to go by. Comparing the
        // complete list proves that no size or date is left over from the first time this file was
        // shown.
        shown.show(QUrl::fromLocalFile(report));
        QCOMPARE(section.rows(), QStringList{QStringLiteral("Kind: PDF file")});
    }

    void metadataOfAVolumeAgreesWithDf()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isDir() || !dfFigures(QStringLiteral("/dev/shm")))
            QSKIP("no /dev/shm or df here");
        SectionWindow<InspectorMetadataSection> shown;
        InspectorMetadataSection &section = *shown.section;
        // /dev/shm is shared: other processes (tests running beside this one) make and remove
        // entries in it, also between two looks that agree. A read that df and ls agree with is
        // taken; one that differs from them is tried again, and only twenty in a row fail.
        QStringList last;
        QStringList expected;
        for (int attempt = 0; attempt < 20; ++attempt) {
            const auto before = dfFigures(QStringLiteral("/dev/shm"));
            const qint64 entries = lsCount(QStringLiteral("/dev/shm"));
            // From the second attempt on the section already has this URL, so a new read is asked
            // for explicitly and does not depend on what setting an unchanged URL does.
            shown.reload();
            shown.show(QUrl::fromLocalFile(QStringLiteral("/dev/shm")));
            // The section read somewhere between the two looks. If df or ls changed meanwhile,
            // there is no single right answer to compare with, and the attempt is dropped without
            // touching last.
            if (before != dfFigures(QStringLiteral("/dev/shm")) || entries != lsCount(QStringLiteral("/dev/shm")))
                continue;
            const auto [size, available] = *before;
            QCOMPARE(section.title(), QStringLiteral("Volume"));
            // Used is derived as size minus available: with 1000 bytes in all and 400 available
            // the row reads 600 of 1000, each figure passed through the formatter.
            expected = QStringList{QStringLiteral("Kind: Volume"), QStringLiteral("Items: ") + QString::number(entries),
                                   QStringLiteral("Used: ") + ByteCountFormatter::format(size - available)
                                       + QStringLiteral(" of ") + ByteCountFormatter::format(size),
                                   QStringLiteral("Free: ") + ByteCountFormatter::format(available)};
            const QStringList rows = section.rows();
            QVERIFY(!rows.join(u'|').contains(QStringLiteral("Size:")));
            // Only the leading rows are compared, so further rows after Free are allowed. The min
            // keeps first() within the list when there are fewer rows than expected; the shorter
            // list then simply differs.
            last = rows.first(std::min<qsizetype>(rows.size(), expected.size()));
            if (last == expected)
                return;
        }
        // If some attempt was comparable, last holds its rows and this fails showing the
        // difference. If every attempt was dropped, both lists are still empty, this passes, and
        // the QFAIL below reports the real reason.
        QCOMPARE(last, expected);
        QFAIL("/dev/shm kept changing");
    }

    void permissions()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("notes.txt"), "n");
        const QString secret = tree.makeFile(QStringLiteral("secret"), "s");
        // The modes are set explicitly because those of a newly made file depend on the umask.
        // 0644 must show as rw-r--r--, as 6 is read and write and 4 is read alone.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
        const QString link = tree.makeLink(QStringLiteral("link"), secret);
        SectionWindow<InspectorPermissionsSection> shown;
        InspectorPermissionsSection &section = *shown.section;
        // isVisibleTo() asks whether the widget would show if the window did, so these checks do
        // not depend on the window being mapped on a screen.
        QVERIFY(section.loadingState()->isVisibleTo(&shown.window)); // before the first read

        shown.show(QUrl::fromLocalFile(file));
        QCOMPARE(section.octalLabel()->text(), QStringLiteral("644"));
        QCOMPARE(section.symbolicLabel()->text(), QStringLiteral("rw-r--r--"));
        QVERIFY(section.editButton()->isVisibleTo(&shown.window));
        section.editButton()->click();
        QCOMPARE(shown.sheets.permissionsURL(), QUrl::fromLocalFile(file));

        shown.show(QUrl::fromLocalFile(link));
        QCOMPARE(section.octalLabel()->text(), QStringLiteral("600")); // the target's

        QVERIFY(QFile::remove(file));
        shown.show(QUrl::fromLocalFile(file));
        // A failed read must replace the whole content: the error shows, while the mode, the edit
        // button and the loading state, all left from earlier loads, are hidden.
        QVERIFY(section.errorLabel()->isVisibleTo(&shown.window));
        QVERIFY(!section.errorLabel()->text().isEmpty());
        QVERIFY(!section.octalLabel()->isVisibleTo(&shown.window));
        QVERIFY(!section.editButton()->isVisibleTo(&shown.window));
        QVERIFY(!section.loadingState()->isVisibleTo(&shown.window));
    }

    void header()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("Folder"));
        const QString file = tree.makeFile(QStringLiteral("notes.txt"), "n");
        SectionWindow<InspectorHeaderView> shown;
        InspectorHeaderView &header = *shown.section;

        shown.show(QUrl::fromLocalFile(folder));
        QVERIFY(header.isDirectory());
        QCOMPARE(header.nameLabel()->fullText(), QStringLiteral("Folder"));
        QCOMPARE(header.accessibleName(), QStringLiteral("Selected: Folder, path ") + folder);

        shown.show(QUrl::fromLocalFile(file));
        QVERIFY(!header.isDirectory());
        QVERIFY(!header.thumbnail().isNull()); // no thumbnail for text: the desktop's icon
        header.copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), file);
        QVERIFY(header.isCopied());
        // Another item shows the copy symbol again at once.
        QCoro::Task<> moving = header.setURL(QUrl::fromLocalFile(folder));
        // Checked before the task is waited for: a QCoro task runs at once up to its first
        // suspension, and the copied mark has to be reset in that part.
        QVERIFY(!header.isCopied());
        // The task works on the header, so it is finished before shown goes out of scope and
        // destroys it.
        Pelk::blockingWait(std::move(moving));
    }

    void longPathsAreShortenedInTheMiddle()
    {
        PelkTest::TempTree tree;
        QString relative;
        // Twelve nested folders give a relative path of 350 characters, well over what three lines
        // hold in a window 280 pixels wide.
        for (int i = 0; i < 12; ++i)
            relative += QStringLiteral("a-rather-long-folder-name-%1/").arg(i);
        relative += QStringLiteral("the-file.txt");
        const QString path = tree.makeFile(relative, "x");
        SectionWindow<InspectorHeaderView> shown;
        shown.show(QUrl::fromLocalFile(path));
        ClampedLabel *label = shown.section->pathLabel();
        const QStringList lines = label->text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(label->text().contains(QChar(0x2026)));
        QVERIFY(lines.first().startsWith(tree.root().left(8)));
        QVERIFY(lines.last().endsWith(QStringLiteral("the-file.txt")));
        QCOMPARE(label->toolTip(), path);
        QCOMPARE(label->fullText(), path);
    }

    void clamping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("shown");   // lines shown
        QTest::addColumn<bool>("shortened");
        QTest::newRow("fits") << "notes.txt" << 2 << int(Qt::ElideMiddle) << 1 << false;
        QTest::newRow("wraps at a blank") << "quarterly report of the final version for the board.pdf" << 2 << int(Qt::ElideMiddle) << 2 << false;
        // 40 letters at a width of 30 make one full line and a rest of 10. There is no blank to
        // break at, so the word itself is split.
        QTest::newRow("one long word wraps anywhere") << QString(40, u'x') << 2 << int(Qt::ElideMiddle) << 2 << false;
        QTest::newRow("too long: the middle goes") << QString(200, u'y') << 2 << int(Qt::ElideMiddle) << 2 << true;
        QTest::newRow("too long: the end goes") << QString(200, u'z') << 2 << int(Qt::ElideRight) << 2 << true;
        QTest::newRow("line feeds end lines") << "one\ntwo\n\nfour" << 12 << int(Qt::ElideRight) << 4 << false;
        QTest::newRow("more lines than allowed") << "1\n2\n3\n4" << 3 << int(Qt::ElideRight) << 3 << true;
    }
    void clamping()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, mode);
        QFETCH(int, shown);
        QFETCH(bool, shortened);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        // The width is measured in the same font as the text, as 30 times "x", so the expected
        // line counts hold whichever font the desktop supplies.
        const int width = QFontMetrics(font).horizontalAdvance(QString(30, u'x'));
        const QStringList clamped = ClampedLabel::clamp(text, font, width, lines, Qt::TextElideMode(mode));
        QCOMPARE(clamped.size(), shown);
        for (const QString &line : clamped)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
        QCOMPARE(clamped.join(QString()).contains(QChar(0x2026)), shortened);
        // Eliding in the middle must keep the end of the text, so the last line has to finish with
        // the text's last three characters.
        if (shortened && mode == Qt::ElideMiddle)
            QVERIFY(clamped.last().endsWith(text.right(3)));
    }
};

PELK_TEST_CLASS(InspectorSectionsTest)

#include "InspectorSectionsTest.moc"
