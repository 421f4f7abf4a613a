#include "InspectorTestSupport.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Tags/TagService.h"
#include "Views/Inspector/InspectorEmptyState.h"
#include "Views/Inspector/InspectorTagsSection.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QToolButton>

using namespace Pelk;
using PelkTest::runTool;

namespace {
using TagsWindow = PelkTest::SectionWindow<InspectorTagsSection>;

// The item's tags as getfattr reads them from its attribute; none when it has no attribute.
QList<Tag> tagsOnDisk(const QString &path)
{
    QByteArray output;
    if (runTool(QStringLiteral("getfattr"), {QStringLiteral("--only-values"), QStringLiteral("--absolute-names"), QStringLiteral("-n"),
                                             QString::fromLatin1(TagService::systemXattrName), path},
                &output)
        != 0)
        return {};
    return TagService::decodeTags(output);
}

QList<Tag> tagsShown(const InspectorTagsSection &section)
{
    QList<Tag> tags;
    for (const TagChip *chip : section.chips())
        tags << chip->tag();
    return tags;
}

// Types name into the field, chooses the colour from the menu and presses Return.
void addByKeys(TagsWindow &shown, const QString &name, int colour)
{
    InspectorTagsSection &section = *shown.section;
    QTest::keyClicks(section.nameField(), name);
    section.colorButton()->menu()->actions().at(colour)->trigger();
    // The add rereads the tags: wait for that reread.
    QSignalSpy reread(&section, &InspectorSection::loaded);
    QTest::keyClick(section.nameField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!reread.isEmpty(), 10000);
}
} // namespace

class InspectorTagsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addRecolourAndRemove()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("plan.txt"), "p");
        TagsWindow shown(std::make_shared<TagService>());
        InspectorTagsSection &section = *shown.section;
        shown.show(QUrl::fromLocalFile(file));
        QVERIFY(section.emptyState()->isVisibleTo(&shown.window));
        QCOMPARE(section.emptyState()->text(), QStringLiteral("No tags"));
        QVERIFY(!section.addButton()->isEnabled());

        addByKeys(shown, QStringLiteral("Work"), 4);
        QCOMPARE(section.nameField()->text(), QString()); // emptied
        QCOMPARE(section.pendingColor(), 4);              // kept
        addByKeys(shown, QStringLiteral("Home"), 2);
        const QList<Tag> two{{QStringLiteral("Work"), 4}, {QStringLiteral("Home"), 2}};
        QCOMPARE(tagsShown(section), two);
        QCOMPARE(tagsOnDisk(file), two);
        // Tab goes through the chips' close marks, then to the name field.
        QList<QWidget *> stops;
        for (QWidget *at = section.chips().first()->removeButton(); stops.size() < 3; at = at->nextInFocusChain())
            if (at->focusPolicy() & Qt::TabFocus)
                stops << at;
        QCOMPARE(stops, (QList<QWidget *>{section.chips().at(0)->removeButton(), section.chips().at(1)->removeButton(), section.nameField()}));
        QVERIFY(!section.emptyState()->isVisibleTo(&shown.window));

        // The same name with another colour changes that tag in its place.
        addByKeys(shown, QStringLiteral("Work"), 6);
        const QList<Tag> recoloured{{QStringLiteral("Work"), 6}, {QStringLiteral("Home"), 2}};
        QCOMPARE(tagsShown(section), recoloured);
        QCOMPARE(tagsOnDisk(file), recoloured);

        for (const QString &name : {QStringLiteral("Home"), QStringLiteral("Work")}) {
            TagChip *chip = nullptr;
            for (TagChip *candidate : section.chips())
                if (candidate->tag().name == name)
                    chip = candidate;
            QVERIFY(chip);
            QSignalSpy reread(&section, &InspectorSection::loaded);
            chip->removeButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!reread.isEmpty(), 10000);
        }
        QVERIFY(section.chips().isEmpty());
        QVERIFY(section.emptyState()->isVisibleTo(&shown.window));
        QVERIFY(tagsOnDisk(file).isEmpty());
    }

    void namesAsTypedAndFailuresWithoutMessages()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("a.txt"), "a");
        TagsWindow shown(std::make_shared<TagService>());
        InspectorTagsSection &section = *shown.section;
        shown.show(QUrl::fromLocalFile(file));

        // Return in an empty field does nothing.
        QTest::keyClick(section.nameField(), Qt::Key_Return);
        Pelk::blockingWait(section.addCurrent());
        QVERIFY(tagsOnDisk(file).isEmpty());

        // A single space is a name, added exactly as typed.
        QTest::keyClick(section.nameField(), Qt::Key_Space);
        QVERIFY(section.addButton()->isEnabled());
        Pelk::blockingWait(section.addCurrent());
        QCOMPARE(tagsOnDisk(file), (QList<Tag>{{QStringLiteral(" "), 0}}));
        QCOMPARE(tagsShown(section), (QList<Tag>{{QStringLiteral(" "), 0}}));

        // A name that looks like markup is shown as written.
        QTest::keyClicks(section.nameField(), QStringLiteral("<b>x</b>&amp;"));
        Pelk::blockingWait(section.addCurrent());
        const QLabel *shownName = section.chips().last()->nameLabel();
        QCOMPARE(shownName->text(), QStringLiteral("<b>x</b>&amp;"));
        QCOMPARE(shownName->textFormat(), Qt::PlainText);

        // A name longer than the column wraps inside its chip: the column never widens.
        const QString longName = QStringLiteral("/a/rather/long/path/typed/into/the/tag/field/by/mistake/and/added");
        QTest::keyClicks(section.nameField(), longName);
        Pelk::blockingWait(section.addCurrent());
        QCoreApplication::processEvents();
        TagChip *wide = section.chips().last();
        QVERIFY(wide->sizeHint().width() <= section.width());
        QVERIFY(wide->nameLabel()->text().contains(u'\n'));
        QCOMPARE(wide->nameLabel()->text().remove(u'\n'), longName); // every character, as typed

        // An item that cannot take the tag: the field empties, no chip, no message.
        shown.show(QUrl::fromLocalFile(tree.path(QStringLiteral("gone.txt"))));
        QTest::keyClicks(section.nameField(), QStringLiteral("Lost"));
        Pelk::blockingWait(section.addCurrent());
        QCOMPARE(section.nameField()->text(), QString());
        QVERIFY(section.chips().isEmpty());
        QVERIFY(section.emptyState()->isVisibleTo(&shown.window));
    }
};

PELK_TEST_CLASS(InspectorTagsTest)

#include "InspectorTagsTest.moc"
