/*
 * Exercises the Get Info sheet as a user does, with clicks, keys and focus, and its sections one
 * by one against a bare model. Whole sheets are loaded, shown and then checked for renaming, Tab
 * order, what Return does and which sections appear. Single sections are given a URL, a model and
 * a feedback callback; their actions write to the file system, and the tests then compare the
 * disk, the model and the messages recorded. Actions return something to wait on, so a test blocks
 * on it or polls with QTRY before it looks. Some checks need root and are skipped or left out for
 * other users.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Permissions/PermissionsService.h"
#include "Platform/BlockingWait.h"
#include "Views/GetInfo/EditableNameField.h"
#include "Views/GetInfo/GISectionHeader.h"
#include "Views/GetInfo/GetInfoGeneralSection.h"
#include "Views/GetInfo/GetInfoModel.h"
#include "Views/GetInfo/GetInfoMoreInfoSection.h"
#include "Views/GetInfo/GetInfoStatisticsSection.h"
#include "Views/GetInfo/WholePathLabel.h"
#include "Filesystem/HiddenNames.h"
#include "Views/GetInfo/GetInfoOpenWithSection.h"
#include "Views/GetInfo/GetInfoPermissionsSection.h"
#include "Views/GetInfo/GetInfoSheet.h"
#include "Views/GetInfo/GetInfoSpotlightCommentsSection.h"
#include "Views/GetInfo/GetInfoTagsSection.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QToolButton>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Pelk;

// Recursive 600 by an ordinary user over a tree holding a root-owned file: the change fails.
PELK_TEST_HELPER(recursiveAsNobody)
{
    // The result tells the parent test what happened: 0 for the expected chmod failure, 2 for
    // another permissions error, 1 when the change went through. The parent accepts only 0.
    try {
        PermissionsService().apply(PosixPermissions::parseMode(0600), QUrl::fromLocalFile(arguments.value(0)), true);
    } catch (const PermissionsError &error) {
        return error.kind() == PermissionsError::Kind::ChmodFailed ? 0 : 2;
    }
    return 1;
}

namespace {
// The length is passed explicitly, so a value is written whole even when it is not text. Flags of
// 0 create the attribute or replace it. As in any helper, a failing QVERIFY ends this function,
// not the test that called it.
void setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    QVERIFY(::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0);
}

// A sheet on screen for an item, loaded.
struct ShownSheet
{
    // The load is finished before the sheet is shown, so the sections that depend on the item's
    // data are there from the start. The window is activated because the key tests go by the
    // application's focus widget, which needs an active window.
    explicit ShownSheet(const QString &path) : sheet(QUrl::fromLocalFile(path))
    {
        blockingWait(sheet.model()->load(sheet.url()));
        sheet.show();
        sheet.activateWindow();
    }
    // Held by value: the sheet and the child widgets a test has looked up go when the struct
    // leaves scope.
    GetInfoSheet sheet;
};

// Collects feedback in the order it is reported, so a test can compare the whole sequence. The
// callback captures this object's address: a recorder must stay where it is and outlive the
// sections using it, which is why the tests declare it before them.
struct Recorder
{
    QList<FeedbackKind> seen;
    FeedbackCallback callback()
    {
        return [this](const FeedbackKind &kind) { seen << kind; };
    }
};
} // namespace

// Tests of focus, keys and closing use the whole sheet; tests of what a section writes and reports
// mostly build that section alone.
class GetInfoSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void renames_data()
    {
        QTest::addColumn<QString>("typed");
        // "*" stands for an error with some text, used where the wording comes from the file
        // system and cannot be pinned.
        QTest::addColumn<QString>("badge"); // empty: nothing shown
        QTest::addColumn<QString>("after"); // the name the item has afterwards
        QTest::newRow("trimmed") << QStringLiteral("  notes.txt \n") << QStringLiteral("Renamed") << QStringLiteral("notes.txt");
        QTest::newRow("blank") << QStringLiteral("   ") << QString() << QStringLiteral("draft.txt");
        QTest::newRow("unchanged") << QStringLiteral("draft.txt") << QString() << QStringLiteral("draft.txt");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("Filename cannot contain '/'.") << QStringLiteral("draft.txt");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("Filename '..' is reserved.") << QStringLiteral("draft.txt");
        // The letters are one byte each, so 256 of them is one byte over the limit of 255.
        QTest::newRow("256 bytes") << QString(256, u'n') << QStringLiteral("Filename is too long (max 255 bytes).") << QStringLiteral("draft.txt");
        QTest::newRow("taken") << QStringLiteral("other.txt") << QStringLiteral("*") << QStringLiteral("draft.txt");
    }
    void renames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, badge);
        QFETCH(QString, after);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("draft.txt"), "draft");
        tree.makeFile(QStringLiteral("other.txt"), "other");
        GetInfoSheet sheet(tree.url(QStringLiteral("draft.txt")));
        // Watching starts before the rename, so the finish of the sheet cannot be missed. The
        // sheet is neither loaded nor shown here: a rename works from the URL alone.
        QSignalSpy closed(&sheet, &QDialog::finished);
        blockingWait(sheet.rename(typed));
        if (badge.isEmpty()) {
            // A blank or unchanged name is dropped quietly, without a badge and without touching
            // the file.
            QVERIFY(!sheet.feedback());
        } else if (badge == QLatin1String("*")) {
            QCOMPARE(sheet.feedback()->kind, FeedbackKind::Kind::error); // the file system's sentence
            QVERIFY(!sheet.feedback()->message.isEmpty());
        } else {
            QCOMPARE(sheet.feedback()->message, badge);
        }
        QVERIFY(tree.exists(after));
        // Matters most for the "taken" row: a plain POSIX rename replaces an existing target
        // without a word, so the content shows whether other.txt survived.
        QCOMPARE(tree.read(QStringLiteral("other.txt")), QByteArray("other"));
        // Only a successful rename closes the sheet, and it does so after the badge has been seen,
        // so the signal is waited for.
        if (after != QLatin1String("draft.txt")) {
            QCOMPARE(tree.read(after), QByteArray("draft"));
            QVERIFY(closed.wait(2000)); // after the badge
        }
    }

    // Needs no file: the field hands a committed name to its callback, and the list shows how
    // often and with what text it was called.
    void nameFieldCommitsOnReturnAndCancelsOnEscape()
    {
        QStringList commits;
        EditableNameField field(QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QStringLiteral("a.txt"),
                                [&commits](QString name) { commits << name; });
        field.show();
        QTest::mouseClick(field.nameLabel(), Qt::LeftButton);
        QVERIFY(field.isEditing());
        QCOMPARE(field.field()->text(), QStringLiteral("a.txt"));
        // End drops any selection, so "x" is appended and the draft differs from the name. Escape
        // must throw that draft away without a commit.
        QTest::keyClick(field.field(), Qt::Key_End);
        QTest::keyClicks(field.field(), QStringLiteral("x"));
        QTest::keyClick(field.field(), Qt::Key_Escape);
        QVERIFY(!field.isEditing());
        QVERIFY(commits.isEmpty());
        field.startEditing();
        QCOMPARE(field.field()->text(), QStringLiteral("a.txt")); // the draft starts afresh
        // Typing replaces the whole old name, so editing starts with all of it selected; otherwise
        // the commit would hold parts of both names.
        QTest::keyClicks(field.field(), QStringLiteral("b.txt"));
        QTest::keyClick(field.field(), Qt::Key_Return);
        QCOMPARE(commits, QStringList{QStringLiteral("b.txt")});
    }

    // Opening an attribute's disclosure changes its group in place: the button that asked is
    // still delivering its click. Every disclosure, by mouse and by Space.
    void extendedAttributeDisclosures_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("space") << true;
    }
    void extendedAttributeDisclosures()
    {
        QFETCH(bool, byKey);
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("tagged.txt"), "t");
        setAttribute(file, "user.alpha", "first value");
        // These two bytes are not valid UTF-8, so the preview has to fall back to "[binary]" and
        // hex digits.
        setAttribute(file, "user.beta", QByteArray("\xFF\xFE", 2));
        setAttribute(file, "user.gamma", "third");
        ShownSheet shown(file);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.sheet));
        auto *section = shown.sheet.findChild<GetInfoMoreInfoSection *>();
        QVERIFY(section);
        const QStringList names{QStringLiteral("user.alpha"), QStringLiteral("user.beta"), QStringLiteral("user.gamma")};
        // Works a disclosure by either route. Space reaches a button only when it has the focus,
        // so the key route sets that first; a click needs no such step.
        const auto press = [byKey](QToolButton *button) {
            if (byKey) {
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        };
        // Buttons and previews are asked for by name at each use instead of being kept, because
        // opening or closing one changes the group they sit in.
        for (const QString &name : names) {
            QVERIFY2(section->disclosure(name), qPrintable(name));
            press(section->disclosure(name));
            QVERIFY(section->expanded().contains(name));
            QVERIFY(section->preview(name) && section->preview(name)->isVisible());
            QCOMPARE(section->disclosure(name)->arrowType(), Qt::DownArrow);
        }
        QCOMPARE(section->preview(QStringLiteral("user.alpha"))->text(), QStringLiteral("first value"));
        QVERIFY(section->preview(QStringLiteral("user.beta"))->text().startsWith(QStringLiteral("[binary] ff fe")));
        // Closing one keeps the others open, also across a new read of the list.
        press(section->disclosure(QStringLiteral("user.beta")));
        // A closed attribute has no preview widget at all, so the lookup gives null.
        QVERIFY(!section->preview(QStringLiteral("user.beta")));
        QCOMPARE(section->disclosure(QStringLiteral("user.beta"))->arrowType(), Qt::RightArrow);
        setAttribute(file, "user.delta", "new");
        blockingWait(shown.sheet.model()->load(shown.sheet.url()));
        // The open state is kept by attribute name across the read: alpha and gamma stay open,
        // beta stays closed, and the new delta starts closed.
        QCOMPARE(section->expanded(), (QSet<QString>{QStringLiteral("user.alpha"), QStringLiteral("user.gamma")}));
        // The set of names is right at once, while the rebuilt widgets may become visible only
        // after the event loop has run.
        QTRY_VERIFY(section->preview(QStringLiteral("user.gamma")) && section->preview(QStringLiteral("user.gamma"))->isVisible());
        QVERIFY(!section->preview(QStringLiteral("user.delta")));
        press(section->disclosure(QStringLiteral("user.delta")));
        QCOMPARE(section->preview(QStringLiteral("user.delta"))->text(), QStringLiteral("new"));
        QVERIFY(shown.sheet.isVisible());
    }

    // Return is the sheet's Done wherever the keys are: at once, after tabbing through every
    // stop (the name is never one), on a button, and typing afterwards renames nothing.
    void returnClosesTheSheet_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("tabs"); // -1: round the whole chain
        QTest::newRow("file, at once") << false << 0;
        QTest::newRow("file, after some tabs") << false << 3;
        QTest::newRow("file, round every stop") << false << -1;
        QTest::newRow("folder, round every stop") << true << -1;
    }
    void returnClosesTheSheet()
    {
        QFETCH(bool, folder);
        QFETCH(int, tabs);
        PelkTest::TempTree tree;
        const QString path = folder ? tree.makeDir(QStringLiteral("item")) : tree.makeFile(QStringLiteral("item"), "x");
        ShownSheet shown(path);
        GetInfoSheet &sheet = shown.sheet;
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QSignalSpy closed(&sheet, &QDialog::finished);
        // The stop that has the focus when the sheet opens. The full round is complete when Tab
        // comes back to it.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first && sheet.isAncestorOf(first));
        QSet<QWidget *> stops;
        // With -1 the loop runs until the focus is back at the start; 200 steps is just a bound
        // for a chain that never closes. With 0 or 3 it takes exactly that many steps.
        for (int i = 0; tabs < 0 ? i < 200 : i < tabs; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now != sheet.nameField()->nameLabel());
            QVERIFY(!sheet.nameField()->isEditing());
            stops.insert(now);
            if (tabs < 0 && now == first)
                break;
        }
        if (tabs < 0) {
            // Fails if the loop ran into its bound instead of coming round.
            QCOMPARE(QApplication::focusWidget(), first); // round the whole chain
            // A lower limit on the distinct stops, so a chain that skips most of the sheet cannot
            // pass.
            QVERIFY(stops.size() > 8);
            QVERIFY(stops.contains(sheet.doneButton()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toInt(), int(QDialog::Accepted));
        // Closing may leave no focus widget. The keys then go to the closed sheet itself, to show
        // that no name field is left listening there.
        QWidget *after = QApplication::focusWidget();
        QTest::keyClicks(after ? after : &sheet, QStringLiteral("typed"));
        QTest::keyClick(after ? after : &sheet, Qt::Key_Return);
        QVERIFY(QFileInfo::exists(path));
        // The folder's full listing would reveal a rename to anything, not only the loss of the
        // old name.
        QCOMPARE(QDir(tree.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("item")});
    }

    // Tab goes down the sheet as it shows, also through the controls its sections make when
    // the item's data arrives (the attributes' disclosures, the tags' close marks).
    void tabFollowsTheSheet()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("tagged.txt"), "t");
        setAttribute(file, "user.alpha", "a");
        setAttribute(file, "user.beta", "b");
        ShownSheet shown(file);
        GetInfoSheet &sheet = shown.sheet;
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        auto *attributes = sheet.findChild<GetInfoMoreInfoSection *>();
        auto *general = sheet.findChild<GetInfoGeneralSection *>();
        auto *comments = sheet.findChild<GetInfoSpotlightCommentsSection *>();
        QList<QWidget *> visited;
        // Starting at Done makes the round easy to end: the loop records the other stops in order
        // and breaks when Done has the focus again.
        sheet.doneButton()->setFocus();
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (now == sheet.doneButton())
                break;
            visited << now;
        }
        // Gives the place of a widget in the recorded round, or -1 if Tab never reached it. The
        // cast is there because the list holds non-const pointers.
        const auto indexOf = [&visited](const QWidget *widget) { return visited.indexOf(const_cast<QWidget *>(widget)); };
        const qsizetype hidden = indexOf(general->hiddenBox());
        const qsizetype alpha = indexOf(attributes->disclosure(QStringLiteral("user.alpha")));
        const qsizetype beta = indexOf(attributes->disclosure(QStringLiteral("user.beta")));
        const qsizetype editor = indexOf(comments->editor());
        // Checked before the order, since a missing stop's -1 would count as "earlier" and let a
        // comparison pass.
        QVERIFY(hidden >= 0 && alpha >= 0 && beta >= 0 && editor >= 0);
        // alpha + 1 == beta asks for more than order: no other stop may come between neighbouring
        // attributes.
        QVERIFY(hidden < alpha && alpha + 1 == beta && beta < editor);
        // Backwards, the same way up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // One step back from Done is the last stop recorded before it, so the chain runs the same
        // way in reverse.
        QCOMPARE(QApplication::focusWidget(), visited.last());
        // An opened disclosure keeps the order: Tab goes on to the next attribute.
        attributes->disclosure(QStringLiteral("user.alpha"))->setFocus();
        QTest::keyClick(attributes->disclosure(QStringLiteral("user.alpha")), Qt::Key_Space);
        QVERIFY(attributes->preview(QStringLiteral("user.alpha")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(attributes->disclosure(QStringLiteral("user.beta"))));
    }

    // The name is renamed by a click; when its field goes, Return is Done's again.
    void afterARenameIsCancelledReturnIsDone()
    {
        PelkTest::TempTree tree;
        ShownSheet shown(tree.makeFile(QStringLiteral("item.txt"), "x"));
        GetInfoSheet &sheet = shown.sheet;
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QTest::mouseClick(sheet.nameField()->nameLabel(), Qt::LeftButton);
        QVERIFY(sheet.nameField()->isEditing());
        // Escape belongs to the name field while it is open. If it reached the dialog, it would
        // close the sheet, which must still be visible.
        QTest::keyClick(sheet.nameField()->field(), Qt::Key_Escape);
        QVERIFY(sheet.isVisible());
        // The focus widget is a plain QWidget pointer, and QCOMPARE wants both sides of one type,
        // hence the cast.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet.doneButton()));
        QSignalSpy closed(&sheet, &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closed.size(), 1);
        QVERIFY(tree.exists(QStringLiteral("item.txt")));
    }

    // The deepest path shows on one line whatever its depth, shortened in the middle so its
    // start and its name stay in sight; its tooltip and its copy carry it whole.
    void deepestPathShowsWhole()
    {
        PelkTest::TempTree tree;
        const QString root = tree.makeDir(QStringLiteral("top"));
        // Deep enough to be wider than the narrow sheet in a narrow font too.
        const QString deepest = tree.makeFile(QStringLiteral(
            "top/first-folder/second-folder/third-folder/fourth-folder/fifth-folder/sixth-folder/the-deepest-file.txt"));
        GetInfoSheet sheet(QUrl::fromLocalFile(root));
        blockingWait(sheet.model()->load(sheet.url()));
        sheet.resize(900, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *statistics = sheet.findChild<GetInfoStatisticsSection *>();
        QVERIFY(statistics);
        // The statistics are counted on request, so the label has its path only after this wait.
        blockingWait(statistics->recalc());
        WholePathLabel *label = statistics->deepestPathLabel();
        QCOMPARE(label->text(), deepest);
        QCOMPARE(label->toolTip(), deepest);
        QTRY_VERIFY(label->width() > 100);
        // text() carries the whole path and does not tell what is painted, so the shortening is
        // worked out again from the label's own font and content width.
        const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, label->contentsRect().width());
        QVERIFY2(shown.endsWith(QStringLiteral("the-deepest-file.txt")), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("/")));
        QVERIFY(label->height() < 2 * label->fontMetrics().height()); // one line
        // Narrow: shortened in the middle, never cut after the folder.
        sheet.resize(600, 700);
        // The resize reaches the label through the layout. Until it is narrower than the full path
        // there is nothing to shorten and no ellipsis to find.
        QTRY_VERIFY(label->width() < label->fontMetrics().horizontalAdvance(deepest));
        const QString narrow = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, label->contentsRect().width());
        // U+2026 is the ellipsis that Qt puts in for the part left out. With the file's ending
        // still behind it, the cut lies before the end of the name.
        QVERIFY2(narrow.contains(QChar(0x2026)) && narrow.endsWith(QStringLiteral(".txt")), qPrintable(narrow));
        // Emptied first, so that text left from earlier cannot pass for a copy.
        QGuiApplication::clipboard()->clear();
        label->setFocus();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), deepest);
    }

    // Owner and group are label and value pairs, each part in its own style.
    void ownerAndGroupArePairs()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("owned.txt"), "x");
        GetInfoModel model;
        // Loaded before the section exists: the section has to fill itself from the model as it
        // stands, not only from a later change.
        blockingWait(model.load(QUrl::fromLocalFile(file)));
        Recorder recorder;
        GetInfoPermissionsSection section(QUrl::fromLocalFile(file), &model, recorder.callback());
        // The names of whoever runs the suite, who made the file.
        const passwd *user = ::getpwuid(::geteuid());
        const group *userGroup = ::getgrgid(::getegid());
        QVERIFY(user && userGroup);
        QCOMPARE(section.ownerLabel()->text(), QStringLiteral("Owner"));
        QCOMPARE(section.ownerValue()->text(), QString::fromLocal8Bit(user->pw_name));
        QCOMPARE(section.groupLabel()->text(), QStringLiteral("Group"));
        QCOMPARE(section.groupValue()->text(), QString::fromLocal8Bit(userGroup->gr_name));
        // Monospaced as the user sees it: a narrow and a wide letter take the same room,
        // whatever fixed-pitch flag the font that drew them carries.
        const auto sameAdvances = [](const QLabel *label) {
            const QFontMetricsF metrics(label->font());
            return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W');
        };
        QVERIFY(sameAdvances(section.ownerValue()));
        QVERIFY(!sameAdvances(section.ownerLabel()));
        // Label and value are compared with each other, so no particular size or colour is fixed
        // by the test.
        QVERIFY(section.ownerLabel()->font().pixelSize() < section.ownerValue()->font().pixelSize());
        QVERIFY(section.ownerLabel()->palette().color(QPalette::WindowText) != section.ownerValue()->palette().color(QPalette::WindowText));
    }

    // A rename in the sheet keeps a hidden item hidden, under its new name only.
    void renameKeepsTheItemHidden()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("secret.txt"), "s");
        // The file lists hidden names one per line. The rename must change the item's own entry
        // and leave "other" as it is.
        tree.makeFile(QStringLiteral(".hidden"), "other\nsecret.txt\n");
        GetInfoSheet sheet(QUrl::fromLocalFile(file));
        blockingWait(sheet.rename(QStringLiteral("renamed.txt")));
        QCOMPARE(tree.read(QStringLiteral(".hidden")), QByteArray("other\nrenamed.txt\n"));
        // A fresh model knows nothing of the sheet's state, so hidden can only come from disk;
        // "renamed.txt" has no leading dot, which leaves the list as the reason.
        GetInfoModel model;
        blockingWait(model.load(tree.url(QStringLiteral("renamed.txt"))));
        QVERIFY(model.isHidden());
    }

    void sectionsFollowTheModel()
    {
        PelkTest::TempTree tree;
        GetInfoSheet sheet(QUrl::fromLocalFile(tree.makeDir(QStringLiteral("folder"))));
        // Until the load, the sheet does not treat the item as a folder and offers Open With. The
        // load swaps that section for the statistics, while git stays out because the temporary
        // folder is in no repository.
        QVERIFY(sheet.sectionNames().contains(QStringLiteral("getInfo.openWith"))); // before the load
        QVERIFY(!sheet.sectionNames().contains(QStringLiteral("getInfo.statistics")));
        blockingWait(sheet.model()->load(sheet.url()));
        QVERIFY(!sheet.sectionNames().contains(QStringLiteral("getInfo.openWith")));
        QVERIFY(sheet.sectionNames().contains(QStringLiteral("getInfo.statistics")));
        QVERIFY(!sheet.sectionNames().contains(QStringLiteral("getInfo.git")));
        QCOMPARE(sheet.footerText(), QString());
    }

    // Every section title that names a symbol draws it: a name the symbol set does not know
    // leaves an empty square beside the title.
    void everySectionHeaderDrawsItsSymbol()
    {
        PelkTest::TempTree tree;
        // A file and a folder show different sections, so both are needed to meet the titles of
        // each.
        for (const QString &path : {tree.makeFile(QStringLiteral("notes.txt"), "n"), tree.makeDir(QStringLiteral("folder"))}) {
            GetInfoSheet sheet(QUrl::fromLocalFile(path));
            blockingWait(sheet.model()->load(sheet.url()));
            const QList<GISectionHeader *> headers = sheet.findChildren<GISectionHeader *>();
            // Guards the loop below, which would pass without checking anything if no headers were
            // found.
            QVERIFY(headers.size() >= 6);
            for (const GISectionHeader *header : headers) {
                if (!header->hasSymbol())
                    continue;
                const auto *symbol = header->findChild<QLabel *>(QStringLiteral("sectionSymbol"));
                // A label alone is not enough: a symbol name that is not known can still leave
                // one, just with an empty pixmap.
                QVERIFY2(symbol && !symbol->pixmap().isNull(), qPrintable(header->title()));
            }
        }
    }

    // Return in the tag field adds the tag; the sheet stays open with the comment being written.
    void returnInTheTagFieldKeepsTheSheetOpen()
    {
        PelkTest::TempTree tree;
        GetInfoSheet sheet(QUrl::fromLocalFile(tree.makeFile(QStringLiteral("plan.txt"), "p")));
        blockingWait(sheet.model()->load(sheet.url()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *comments = sheet.findChild<GetInfoSpotlightCommentsSection *>();
        auto *tags = sheet.findChild<GetInfoTagsSection *>();
        QVERIFY(comments && tags);
        // An unsaved comment is in progress while the tag is added. Storing the tag updates the
        // model, and that must not reset the editor.
        QTest::keyClicks(comments->editor(), QStringLiteral("draft"));
        QSignalSpy closed(&sheet, &QDialog::finished);
        tags->nameField()->setFocus();
        QTest::keyClicks(tags->nameField(), QStringLiteral("Work"));
        // Return has to end in the tag field. Passed on to the sheet it would act as Done and
        // close it.
        QTest::keyClick(tags->nameField(), Qt::Key_Return);
        // The tag is written asynchronously, so the model gets it some time after the key.
        QTRY_COMPARE(sheet.model()->tags().size(), 1);
        QCOMPARE(sheet.model()->tags().first().name, QStringLiteral("Work"));
        QVERIFY(closed.isEmpty());
        QVERIFY(sheet.isVisible());
        QCOMPARE(comments->editor()->toPlainText(), QStringLiteral("draft"));
    }

    void flagBoxesReportAndReturnOnFailure()
    {
        PelkTest::TempTree tree;
        const QString file = tree.makeFile(QStringLiteral("f.txt"));
        const QString fifo = tree.path(QStringLiteral("pipe"));
        // A named pipe stands for an item whose flags cannot be changed, which gives the failing
        // case further down.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        GetInfoModel model;
        Recorder recorder;
        GetInfoGeneralSection section(QUrl::fromLocalFile(file), &model, recorder.callback());
        // Filled along the way because its length depends on the user: four entries as root, two
        // otherwise.
        QList<FeedbackKind> expected;
        // Locked is the immutable flag, which only root may set.
        if (::geteuid() == 0) {
            blockingWait(section.toggleLocked(true));
            QVERIFY(model.isLocked());
            QVERIFY(section.lockedBox()->isChecked());
            // Unlocked again also because an immutable file cannot be deleted, and the temporary
            // tree has to go at the end.
            blockingWait(section.toggleLocked(false));
            expected << FeedbackKind::success(QStringLiteral("File locked")) << FeedbackKind::success(QStringLiteral("File unlocked"));
        }
        blockingWait(section.toggleHidden(true));
        blockingWait(section.toggleHidden(false));
        expected << FeedbackKind::success(QStringLiteral("Marked hidden")) << FeedbackKind::success(QStringLiteral("Marked visible"));
        QCOMPARE(recorder.seen, expected);
        // Shares the model and the recorder with the first section, so its error is appended to
        // the same list.
        GetInfoGeneralSection pipe(QUrl::fromLocalFile(fifo), &model, recorder.callback());
        pipe.lockedBox()->click(); // shows ticked until the change fails
        // The last entry is still "Marked visible" until the failure arrives, so the comparison is
        // repeated until it changes.
        QTRY_COMPARE(recorder.seen.last(), FeedbackKind::error(QStringLiteral("chflags failed (errno 95)")));
        // After the failure the box must show the real state again, not the one that was asked
        // for.
        QVERIFY(!pipe.lockedBox()->isChecked());
        QVERIFY(pipe.stationeryBox()->isEnabled() == false);
    }

    void commentsTagsAndPermissionsWriteThenModel()
    {
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("d"));
        tree.makeFile(QStringLiteral("d/inner.txt"));
        const QUrl url = QUrl::fromLocalFile(folder);
        GetInfoModel model;
        Recorder recorder;
        GetInfoSpotlightCommentsSection comments(url, &model, recorder.callback());
        GetInfoTagsSection tags(url, &model, recorder.callback());
        GetInfoPermissionsSection permissions(url, &model, recorder.callback());
        // Loaded after the three sections are made, the reverse of the owner and group test: here
        // they have to follow the model's change.
        blockingWait(model.load(url));
        // Save is offered only while the editor differs from the stored comment: off after the
        // load, on after typing, off again once saved.
        QVERIFY(!comments.saveButton()->isEnabled());
        comments.editor()->setPlainText(QStringLiteral("remember"));
        QVERIFY(comments.saveButton()->isEnabled());
        blockingWait(comments.save());
        QCOMPARE(model.spotlightComment(), QStringLiteral("remember"));
        QVERIFY(!comments.saveButton()->isEnabled());

        // The blanks are typed on purpose: the stored tag is "Work", and adding empties the field.
        tags.nameField()->setText(QStringLiteral("  Work "));
        tags.setPendingColor(6);
        blockingWait(tags.add());
        QCOMPARE(model.tags(), (QList<Tag>{Tag{QStringLiteral("Work"), 6}}));
        QCOMPARE(tags.nameField()->text(), QString());
        QCOMPARE(tags.chips().size(), 1);
        blockingWait(tags.remove(QStringLiteral("Work")));
        // Removing a tag that is already gone does no harm and reports success again, so "Tag
        // removed" is expected twice below.
        blockingWait(tags.remove(QStringLiteral("Work")));
        QVERIFY(model.tags().isEmpty());

        QVERIFY(!permissions.applyButton()->isEnabled());
        // Toggling one box and toggling it back shows that Apply depends on a difference from the
        // model, not on a box having been touched.
        permissions.box(1, 1)->setChecked(!permissions.box(1, 1)->isChecked());
        QVERIFY(permissions.applyButton()->isEnabled());
        permissions.box(1, 1)->setChecked(!permissions.box(1, 1)->isChecked());
        QVERIFY(!permissions.applyButton()->isEnabled()); // back to the model's value
        // Rows are owner, group and others; columns are read, write and execute. Row 0 ticks
        // columns 0 and 1 (4 + 2 = 6), rows 1 and 2 only column 0 (4), which makes 644.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                permissions.box(r, c)->setChecked(r == 0 ? c < 2 : c == 0);
        // Only the ending is compared, so a leading digit or type letter in front of it is left
        // open.
        QVERIFY(permissions.octalText().endsWith(QStringLiteral("644")));
        QVERIFY(permissions.symbolicText().endsWith(QStringLiteral("rw-r--r--")));
        permissions.recursiveBox()->setChecked(true);
        QCOMPARE(permissions.applyButton()->text(), QStringLiteral("Apply to Enclosed Items"));
        blockingWait(permissions.apply());
        // The folder itself is rw-r--r-- now: only root could look into it as it is.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(tree.path(QStringLiteral("d/inner.txt"))).constData(), &st), 0);
        // The mask drops the file type and special bits, leaving the nine permission bits the
        // boxes stand for.
        QCOMPARE(st.st_mode & 0777, 0644u);
        // One message for each action, in the order they were run, and nothing extra from the
        // loads or from toggling boxes.
        QCOMPARE(recorder.seen, (QList<FeedbackKind>{FeedbackKind::success(QStringLiteral("Comment saved")),
                                                     FeedbackKind::success(QStringLiteral("Tag added")),
                                                     FeedbackKind::success(QStringLiteral("Tag removed")),
                                                     FeedbackKind::success(QStringLiteral("Tag removed")),
                                                     FeedbackKind::success(QStringLiteral("Permissions applied"))}));
    }

    // Builds a folder where an ordinary user may change one file but not the other, then runs the
    // helper as such a user. Root is needed to hand out ownership, and the change itself must not
    // run as root, for whom it would succeed.
    void recursiveChangeByAnOrdinaryUserFails()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give an item to another user");
        PelkTest::TempTree tree;
        const QString folder = tree.makeDir(QStringLiteral("shared"));
        tree.makeFile(QStringLiteral("shared/mine.txt"));
        tree.makeFile(QStringLiteral("shared/roots.txt"));
        // The unprivileged process has to pass through the temporary root to reach the folder.
        QVERIFY(::chmod(QFile::encodeName(tree.root()).constData(), 0755) == 0);
        // The folder and mine.txt change hands; roots.txt stays with root, and chmod by anyone
        // else than the owner or root is refused. That single file must make the whole change
        // fail.
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        QVERIFY(::chown(QFile::encodeName(tree.path(QStringLiteral("shared/mine.txt"))).constData(), 65534, 65534) == 0);
        QCOMPARE(PelkTest::runHelperUnprivileged(QStringLiteral("recursiveAsNobody"), {folder}), 0);
    }

    void openWithPassesThePathAsOneArgument()
    {
        PelkTest::TempTree tree;
        const QString record = tree.path(QStringLiteral("argv.txt"));
        // Writes each argument it receives on a line of its own, to the path in RECORD. A file
        // name split into several arguments would give several lines.
        const QString script = tree.makeFile(QStringLiteral("bin/recorder"),
                                             "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
        QVERIFY(::chmod(QFile::encodeName(script).constData(), 0755) == 0);
        // arg() fills in %1 with the script's path and leaves %f alone, which a desktop entry uses
        // for the one file to open. The MIME type has to fit a .txt file for the entry to be
        // offered.
        tree.makeFile(QStringLiteral("data/applications/recorder.desktop"),
                      QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%1 %f\nMimeType=text/plain;\n").arg(script).toUtf8());
        // Must be set before the model loads, so that the Recorder entry is among the programs
        // found. The environment belongs to the whole process, hence the old value kept for the
        // end.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tree.path(QStringLiteral("data"))));
        // The started script inherits this and learns from it where to write.
        qputenv("RECORD", QFile::encodeName(record));
        // Blanks, quotes and a semicolon would each be read specially by a shell, so the name
        // arrives whole only if it is passed as an argument of its own.
        const QString file = tree.makeFile(QStringLiteral("my \"notes\"; rm -rf x.txt"), "text\n");
        GetInfoModel model;
        blockingWait(model.load(QUrl::fromLocalFile(file)));
        Recorder recorder;
        GetInfoOpenWithSection section(QUrl::fromLocalFile(file), &model, recorder.callback());
        // Nothing has been chosen yet, so there is nothing to apply; picking Recorder turns the
        // button on.
        QVERIFY(!section.applyButton()->isEnabled());
        const int index = section.picker()->findText(QStringLiteral("Recorder"));
        QVERIFY(index >= 0);
        section.select(index);
        QVERIFY(section.applyButton()->isEnabled());
        section.apply();
        // apply() does not wait for the program, so both the recorded line and the message are
        // polled for. The expected line is the file's path in its on-disk encoding, followed by
        // the script's newline.
        QTRY_COMPARE(PelkTest::readFile(record), QFile::encodeName(file) + "\n");
        QTRY_COMPARE(recorder.seen.last(), FeedbackKind::success(QStringLiteral("Opened with Recorder")));
        qputenv("XDG_DATA_HOME", oldData);
        qunsetenv("RECORD");
    }
};

PELK_TEST_CLASS(GetInfoSheetTest)

#include "GetInfoSheetTest.moc"
