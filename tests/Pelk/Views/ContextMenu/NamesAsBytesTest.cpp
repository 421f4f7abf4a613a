/*
 * Runs user actions on one selected item whose name and folder may not be valid UTF-8, and
 * compares the resulting tree byte for byte. The data function crosses the name cases with the
 * actions and works out the paths expected afterwards. The test function builds the item in a
 * temporary folder, lists the tree, drives the real sheets, views or services, then lists it
 * again. Listings and expectations hold raw bytes, sorted alike, while widget texts are compared
 * in display form. Set-up that touches the tree has to come before the first listing, since that
 * one tells what the action added.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"

#include "../FileList/FileListViewFixture.h"
#include "../../../PelkCore/Transfers/TransferTestSupport.h"

#include "Archives/ArchiveService.h"
#include "Models/AppState/AppState.h"
#include "Models/FileActions/FileActions.h"
#include "Models/TrashLog/TrashLog.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Search/SearchEngine.h"
#include "Search/SmartFolderStore.h"
#include "Tags/TagService.h"
#include "Views/ContextMenu/FileContextMenu.h"
#include "Views/FileList/InlineRenameField.h"
#include "Views/GetInfo/EditableNameField.h"
#include "Views/GetInfo/GetInfoSheet.h"
#include "Views/Sheets/FileOperations/ArchiveSheet.h"
#include "Views/Sheets/FileOperations/BulkRenameSheet.h"
#include "Views/Sheets/FileOperations/NewFolderWithSelectionSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

using namespace Pelk;
using namespace RenameSteps;

namespace {

// What a user starts on a selection of one item.
enum class Action {
    // The two renames onto a twin and extractOntoTakenName are the refusals: each must report an
    // error and leave the tree as it was. The order here differs from that of the bulk-rename
    // menu, so the switch passes menu positions by hand.
    renameInPlace,
    renameInPlaceOntoTwin,
    bulkReplace,
    bulkRegex,
    bulkCase,
    bulkPrefix,
    bulkSuffix,
    bulkNumbering,
    bulkDate,
    bulkReplaceWhitespace,
    bulkTruncate,
    bulkRemoveWhitespace,
    duplicate,
    newFolderWithSelection,
    compressZip,
    compressTarGz,
    compressTar,
    extractZip,
    extractTar,
    extractTarGz,
    extractOntoTakenName,
    copyThroughQueue,
    moveThroughQueue,
    trashAndPutBack,
    tags,
    getInfoName,
    getInfoNameOntoTwin,
    search,
    smartFolder,
};

// An item and the folder it lies in, by their bytes, and what each bulk-rename step makes of
// its base name (the steps the rows below use).
struct NameCase
{
    // Second half of the row's tag, as in "duplicate / Latin-1".
    const char *label;
    // Folder, base and extension are kept apart so that an expectation can put text between base
    // and extension. The extension carries its own dot and may be empty.
    QByteArray folder;
    QByteArray base;
    QByteArray extension;
    QByteArray twin; // a name beside the item that looks like it; empty: none
    QByteArray replaced;  // "a" -> "4"
    QByteArray doubled;   // the expression "(.)" -> "$1$1": each character twice
    // A byte that is not valid UTF-8 has no case and stays: "caf\xe9" gives "CAF\xe9". In valid
    // UTF-8 the letter changes, so "caf\xc3\xa9" gives "CAF\xc3\x89".
    QByteArray upper;
    QByteArray underscored;
    // An undecodable byte counts as one character, so "x\xed\xa0\x80 plan" is cut to "x\xed\xa0".
    // The extension is not counted.
    QByteArray truncated; // to 3 characters
    QByteArray squeezed;  // without white space
};

// Built once, and the rows refer to a case by its index here. A hex escape swallows all hex digits
// that follow it, so a name with a letter from a to f or a digit right after an escaped byte needs
// its literal split in two.
const QList<NameCase> &nameCases()
{
    // In the doubled names a stray byte is doubled by itself, as in "\xed\xed\xa0\xa0\x80\x80",
    // but a valid two-byte letter is doubled as a pair, "\xc3\xa9\xc3\xa9". The lone 0xFF case is
    // left alone by the steps, except for the expression that doubles it.
    static const QList<NameCase> cases{
        {"Latin-1", "old\xe9", "caf\xe9 menu", ".txt", {}, "c4f\xe9 menu", "ccaaff\xe9\xe9  mmeennuu", "CAF\xe9 MENU",
         "caf\xe9_menu", "caf", "caf\xe9menu"},
        {"invalid UTF-8", "inv\xe2\x82", "x\xed\xa0\x80 plan", ".md", {}, "x\xed\xa0\x80 pl4n",
         "xx\xed\xed\xa0\xa0\x80\x80  ppllaann", "X\xed\xa0\x80 PLAN", "x\xed\xa0\x80_plan", "x\xed\xa0",
         "x\xed\xa0\x80plan"},
        {"a lone 0xFF", "\xff", "\xff", "", {}, "\xff", "\xff\xff", "\xff", "\xff", "\xff", "\xff"},
        {"Latin-1 beside its UTF-8 twin", "twins", "caf\xe9", ".txt", "caf\xc3\xa9.txt", "c4f\xe9", "ccaaff\xe9\xe9",
         "CAF\xe9", "caf\xe9", "caf", "caf\xe9"},
        {"UTF-8 beside its Latin-1 twin", "twins", "caf\xc3\xa9", ".txt", "caf\xe9.txt", "c4f\xc3\xa9",
         "ccaaff\xc3\xa9\xc3\xa9", "CAF\xc3\x89", "caf\xc3\xa9", "caf", "caf\xc3\xa9"},
    };
    return cases;
}

// The target folder has an invalid byte too, so a transfer has to carry both the folder's bytes
// and the item's.
const QByteArray elsewhere = "dest\xfe"; // where copies and moves go

// Every path below root, as `ls -bR` would name them: bytes, folders with a trailing "/".
QList<QByteArray> listing(const QByteArray &root, const QByteArray &below = {})
{
    // Reads with the system calls rather than QDir, so no decoding stands between the disk and the
    // comparison, and an error in the codec cannot hide itself.
    QList<QByteArray> paths;
    DIR *dir = ::opendir((below.isEmpty() ? root : root + '/' + below).constData());
    // A folder that cannot be opened counts as empty, which shows up as missing paths in the
    // comparison.
    if (!dir)
        return paths;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray relative = below.isEmpty() ? name : below + '/' + name;
        // lstat keeps a symbolic link from being followed, so a link is listed as a plain path.
        // The zeroed struct makes an entry whose lstat fails count as no folder.
        struct stat st {};
        ::lstat(QByteArray(root + '/' + relative).constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            // The folder itself is listed before its contents, so an empty folder still appears
            // and a stray one is noticed.
            paths << QByteArray(relative + '/');
            paths << listing(root, relative);
        } else {
            paths << relative;
        }
    }
    ::closedir(dir);
    // readdir gives no fixed order. The expectations are sorted by the same byte comparison, so
    // the two lists can be compared directly.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// "{d}" the folder, "{n}" the name, "{b}" its base, "{e}" its extension, "{t}" the twin.
QList<QByteArray> expand(const QList<QByteArray> &patterns, const NameCase &c)
{
    QList<QByteArray> paths;
    // Taken by value because the replacing changes it. For the Latin-1 case "{d}/{b} v2{e}"
    // becomes "old\xe9/caf\xe9 menu v2.txt". The replacements run one after another over the same
    // text, so a name must not contain a placeholder itself.
    for (QByteArray pattern : patterns) {
        pattern.replace("{d}", c.folder).replace("{n}", QByteArray(c.base + c.extension)).replace("{b}", c.base)
            .replace("{e}", c.extension).replace("{t}", c.twin);
        paths << pattern;
    }
    // The twin belongs to every expectation, so each action on a case with a twin also proves that
    // the neighbour survived. A pattern that named it as well would list it twice.
    if (!c.twin.isEmpty())
        paths << QByteArray(c.folder + '/' + c.twin);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A base name renamed by a step, with the item's folder and extension.
QList<QByteArray> renamedTo(const NameCase &c, const QByteArray &base)
{
    // The old name is left out, so a rename that leaves the original behind fails. Truncating
    // "caf\xe9 menu" gives "old\xe9/" and "old\xe9/caf.txt".
    return expand({"{d}/", "{d}/" + base + "{e}"}, c);
}

// The text a widget is expected to show for these bytes. It is for comparing with labels and
// fields and for typing, not for building paths.
QString shown(const QByteArray &bytes)
{
    return FileNameCodec::display(FileNameCodec::decode(bytes));
}

// Types text into a field key by key, letters beyond ASCII included (as an input method
// hands them over).
void type(QWidget *field, const QString &text)
{
    // Sends one event for each UTF-16 unit with the character as the event's text. The key code is
    // unknown, so the field has just the text to go by.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Waits for the sheet to finish working out its new names, with events processed meanwhile. Gives
// false if that takes longer than ten seconds.
bool planned(BulkRenameSheet &sheet)
{
    return QTest::qWaitFor([&sheet] { return !sheet.isPlanPending(); }, 10000);
}

} // namespace

// Lets Action be a column of the data table and be fetched again. It has to stand at global scope
// and before the first use of the type as a column.
Q_DECLARE_METATYPE(Action)

// Every action a user starts on a selection, on names (and folders) that are not UTF-8 and
// on a UTF-8 name beside its Latin-1 twin: afterwards the folder holds exactly the bytes
// expected, what the user never edited kept byte for byte, and a refusal changes nothing.
class NamesAsBytesTest : public QObject
{
    Q_OBJECT

    QByteArray m_root;
    // A fresh folder for each row; m_root holds its path as bytes.
    std::unique_ptr<PelkTest::TempTree> m_tree;

    QUrl urlOf(const QByteArray &relative) const
    {
        // Goes through the codec because a plain UTF-8 conversion to QString would turn a byte
        // such as 0xE9 into a replacement character and lose it.
        return FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(m_root + '/' + relative)));
    }

    static bool writeFile(const QByteArray &path, const QByteArray &contents)
    {
        // O_EXCL makes a taken name an error. If the file system took the item and its twin for
        // one name, the second write would fail instead of replacing the first file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // A short write counts as a failure too, and the descriptor is closed in either case.
        const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == ssize_t(contents.size());
        ::close(fd);
        // A known modification date, for the date step.
        const QDateTime when(QDate(2001, 6, 15), QTime(12, 0));
        // Noon in the middle of the year keeps the year at 2001 whatever the time zone, which the
        // "_2001" names rely on. The time is set after the writing, since writing would move it to
        // now.
        const utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
        return written && ::utime(path.constData(), &times) == 0;
    }

    // The list of the item's folder, open and loaded, with the item selected.
    static bool openListAt(PelkTest::FileListFixture &f, const QUrl &folder, const QUrl &item)
    {
        // The pane is sent to the folder before the view on it is made.
        f.tab()->navigate(folder);
        f.view = std::make_unique<FileListView>(f.pane(), f.app.get());
        auto *actions = new ActionRegistry(f.view.get());
        f.view->bindCommands(*actions);
        f.view->resize(900, 600);
        f.view->show();
        // The item is selected once the folder has loaded. If loading does not finish, false is
        // returned and nothing is selected.
        if (!f.waitLoaded(folder))
            return false;
        f.controller()->setSelection({item});
        return true;
    }

    // menuIndex picks the kind of step to add and step then sets its values, so the two must
    // belong together: 0 goes with Replace, 1 with CaseChange, 8 with Truncate. expectedName is
    // the full name, extension included.
    void runBulkRename(const QUrl &item, int menuIndex, const RenameStep &step, const QByteArray &expectedName)
    {
        BulkRenameSheet sheet({item});
        sheet.show();
        sheet.addStep(menuIndex);
        sheet.editStep(0, step);
        // Editing a step starts new planning. Reading the preview or the button before it ends
        // would test the state from before the edit.
        QVERIFY(planned(sheet));
        // The preview shows the name that will be made, as the list will show it.
        QCOMPARE(sheet.preview()->topLevelItem(0)->text(2), shown(expectedName));
        // Replacing "a" in "\xff" is such a case. The caller still compares the tree afterwards,
        // so a button disabled by mistake is caught there by the missing new name.
        if (!sheet.renameButton()->isEnabled())
            return; // nothing to do: a name no step changes
        // The spy is set up before the click so that a commit that ends quickly is not missed.
        QSignalSpy committed(&sheet, &BulkRenameSheet::commitFinished);
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(committed.size(), 1, 10000);
        QCOMPARE(committed.first().first().toBool(), true);
    }

    // formatIndex is the position in the sheet's format picker: 0 is zip, 1 is tar.gz. The
    // caller's listing checks the name of the archive.
    void compressWithSheet(const QUrl &item, int formatIndex)
    {
        // The braces matter: with QString() this line would declare a function. The service stands
        // before the sheet so that it outlives it.
        ArchiveService service(QString{});
        ArchiveSheet sheet({item}, service);
        sheet.show();
        sheet.formatPicker()->setCurrentIndex(formatIndex);
        QSignalSpy finished(&sheet, &ArchiveSheet::compressFinished);
        QTest::mouseClick(sheet.compressButton(), Qt::LeftButton);
        // The count is looked at first because wait() reacts to new signals alone and would run
        // into its limit if the signal had already come.
        QVERIFY(!finished.isEmpty() || finished.wait(20000)); // the work may end within the click
        QCOMPARE(sheet.errorText(), QString());
    }

    // A null replacement means adding " v2" to the base name, which must succeed. Any other
    // replaces the whole name and must be refused, so callers pass QString() for the first and the
    // twin's shown name for the second.
    void runRenameInPlace(const QUrl &folder, const QUrl &item, const QString &replacement, const NameCase &c)
    {
        PelkTest::FileListFixture f;
        QVERIFY(openListAt(f, folder, item));
        QTest::keyClick(f.list(), Qt::Key_Return);
        // The field is a child of the list that appears in answer to Return, perhaps not at once,
        // hence the retry.
        QTRY_VERIFY(f.list()->findChild<InlineRenameField *>());
        auto *field = f.list()->findChild<InlineRenameField *>();
        QCOMPARE(field->text(), shown(c.base + c.extension));
        if (replacement.isNull()) {
            // Appended to the base name: End, back over the extension, " v2", Return.
            QTest::keyClick(field, Qt::Key_End);
            // One step left for each character shown in the extension: four for ".txt", none for
            // an empty one. The text then lands between base and extension, giving "caf\xe9 menu
            // v2.txt".
            for (qsizetype i = 0; i < shown(c.extension).size(); ++i)
                QTest::keyClick(field, Qt::Key_Left);
            QTest::keyClicks(field, QStringLiteral(" v2"));
        } else {
            field->selectAll();
            type(field, replacement);
        }
        QTest::keyClick(field, Qt::Key_Return);
        // Just the refusal is awaited here, by its message, which must name the taken name as the
        // user sees it. A rename that works is awaited by the caller's retried listing.
        if (!replacement.isNull()) {
            QTRY_VERIFY(f.controller()->actionMessage().has_value());
            QVERIFY2(f.controller()->actionMessage()->contains(replacement), qPrintable(*f.controller()->actionMessage()));
        }
    }

    // Works like the in-place rename, with the same meaning of a null replacement, but through the
    // sheet's name field. The tree is compared here as well, while the sheet is still open.
    void runGetInfoRename(const QUrl &item, const QString &replacement, const NameCase &c, const QList<QByteArray> &expected)
    {
        GetInfoSheet sheet(item);
        sheet.show();
        EditableNameField *name = sheet.nameField();
        // The name is a label until it is clicked; the click swaps in the field that the keys go
        // to.
        QTest::mouseClick(name->nameLabel(), Qt::LeftButton);
        QVERIFY(name->isEditing());
        QCOMPARE(name->field()->text(), shown(c.base + c.extension));
        if (replacement.isNull()) {
            QTest::keyClick(name->field(), Qt::Key_End);
            for (qsizetype i = 0; i < shown(c.extension).size(); ++i)
                QTest::keyClick(name->field(), Qt::Key_Left);
            QTest::keyClicks(name->field(), QStringLiteral(" v2"));
        } else {
            name->field()->selectAll();
            type(name->field(), replacement);
        }
        QTest::keyClick(name->field(), Qt::Key_Return);
        // Success and refusal both end in feedback, so waiting for it covers the two outcomes
        // before the tree is read.
        QTRY_VERIFY(sheet.feedback().has_value());
        if (replacement.isNull()) {
            QCOMPARE(sheet.feedback()->message, QStringLiteral("Renamed"));
            QCOMPARE(listing(m_root), expected);
        } else {
            // Refused: the sheet says why (the name as shown) and nothing moved.
            QCOMPARE(sheet.feedback()->kind, FeedbackKind::Kind::error);
            QCOMPARE(listing(m_root), expected);
        }
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each data row, so neither settings nor files of one row reach the next.
        PelkTest::resetDefaults();
        m_tree = std::make_unique<PelkTest::TempTree>();
        m_root = FileNameCodec::encode(m_tree->root());
    }
    void cleanup()
    {
        // Transfers have to end before the folder goes, or a job still running would work on paths
        // being deleted. This also runs after a row that failed halfway.
        PelkTest::waitUntilAllFinal(TransferQueue::shared());
        m_tree.reset();
    }

    void actionsKeepTheBytes_data()
    {
        // The columns must stay in the order in which the row helper below streams its values:
        // case index, action, expected paths.
        QTest::addColumn<int>("nameCase");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QList<QByteArray>>("after");
        for (int index = 0; index < nameCases().size(); ++index) {
            const NameCase &c = nameCases().at(index);
            const QList<QByteArray> unchanged = expand({"{d}/", "{d}/{n}"}, c);
            // Captures the current case and index by reference, so it is of use within this turn
            // of the loop only.
            const auto row = [&](const char *action, Action kind, const QList<QByteArray> &after) {
                QTest::addRow("%s / %s", action, c.label) << index << kind << after;
            };
            row("rename in place", Action::renameInPlace, expand({"{d}/", "{d}/{b} v2{e}"}, c));
            // Typed text is stored as UTF-8, so the collision needs a twin with the UTF-8 bytes.
            // That leaves the case where the item is Latin-1 "caf\xe9.txt" beside
            // "caf\xc3\xa9.txt".
            if (c.twin == "caf\xc3\xa9.txt")
                row("rename in place onto the twin", Action::renameInPlaceOntoTwin, unchanged);
            row("bulk rename: replace", Action::bulkReplace, renamedTo(c, c.replaced));
            row("bulk rename: expression", Action::bulkRegex, renamedTo(c, c.doubled));
            row("bulk rename: case", Action::bulkCase, renamedTo(c, c.upper));
            row("bulk rename: prefix", Action::bulkPrefix, renamedTo(c, "x-" + c.base));
            row("bulk rename: suffix", Action::bulkSuffix, renamedTo(c, c.base + " v2"));
            // "07-" is start number 7, padded to two digits, and the separator; the switch passes
            // the same values.
            row("bulk rename: numbering", Action::bulkNumbering, renamedTo(c, "07-" + c.base));
            row("bulk rename: date", Action::bulkDate, renamedTo(c, c.base + "_2001"));
            row("bulk rename: white space replaced", Action::bulkReplaceWhitespace, renamedTo(c, c.underscored));
            row("bulk rename: truncate", Action::bulkTruncate, renamedTo(c, c.truncated));
            row("bulk rename: white space removed", Action::bulkRemoveWhitespace, renamedTo(c, c.squeezed));
            row("duplicate", Action::duplicate, expand({"{d}/", "{d}/{n}", "{d}/{b} copy{e}"}, c));
            row("new folder with selection", Action::newFolderWithSelection,
                expand({"{d}/", "{d}/New Folder/", "{d}/New Folder/{n}"}, c));
            row("compress: zip", Action::compressZip, expand({"{d}/", "{d}/{n}", "{d}/Archive.zip"}, c));
            row("compress: tar.gz", Action::compressTarGz, expand({"{d}/", "{d}/{n}", "{d}/Archive.tar.gz"}, c));
            row("compress: tar", Action::compressTar, expand({"{d}/", "{d}/{n}", "{d}/Archive.tar"}, c));
            // The item is deleted once it is packed, so its name in this list means that
            // extracting brought it back with the same bytes.
            row("extract here: zip", Action::extractZip, expand({"{d}/", "{d}/{n}", "{d}/{b}.zip"}, c));
            row("extract here: tar", Action::extractTar, expand({"{d}/", "{d}/{n}", "{d}/{b}.tar"}, c));
            row("extract here: tar.gz", Action::extractTarGz, expand({"{d}/", "{d}/{n}", "{d}/{b}.tar.gz"}, c));
            row("extract here onto a name taken", Action::extractOntoTakenName, expand({"{d}/", "{d}/{n}", "{d}/{b}.zip"}, c));
            // The target folder is listed beside the item's own folder; the twin, if any, stays
            // where it was.
            row("copy through the queue", Action::copyThroughQueue,
                expand({"{d}/", "{d}/{n}", elsewhere + '/', elsewhere + "/{n}"}, c));
            row("move through the queue", Action::moveThroughQueue, expand({"{d}/", elsewhere + '/', elsewhere + "/{n}"}, c));
            row("trash and put back", Action::trashAndPutBack, unchanged);
            row("tags", Action::tags, unchanged);
            row("Get Info's name", Action::getInfoName, expand({"{d}/", "{d}/{b} v2{e}"}, c));
            if (c.twin == "caf\xc3\xa9.txt")
                row("Get Info's name onto the twin", Action::getInfoNameOntoTwin, unchanged);
            row("search", Action::search, unchanged);
            row("smart folder", Action::smartFolder, unchanged);
        }
    }

    void actionsKeepTheBytes()
    {
        QFETCH(int, nameCase);
        QFETCH(Action, action);
        QFETCH(QList<QByteArray>, after);
        const NameCase &c = nameCases().at(nameCase);
        const QByteArray name = c.base + c.extension;
        const QByteArray itemPath = c.folder + '/' + name;
        QVERIFY(::mkdir(QByteArray(m_root + '/' + c.folder).constData(), 0755) == 0);
        // The contents name the file, so that a later read can tell the item's data from that of
        // its twin.
        QVERIFY(writeFile(m_root + '/' + itemPath, "contents of " + name));
        if (!c.twin.isEmpty())
            QVERIFY(writeFile(m_root + '/' + c.folder + '/' + c.twin, "the twin"));
        const QUrl folder = urlOf(c.folder);
        const QUrl item = urlOf(itemPath);

        // An archive of the item beside it; the item goes, unless its name is to be taken.
        std::optional<ArchiveFormat> extracted;
        // Stays empty for actions that need no archive made beforehand.
        if (action == Action::extractZip || action == Action::extractOntoTakenName)
            extracted = ArchiveFormat::zip;
        else if (action == Action::extractTar)
            extracted = ArchiveFormat::tar;
        else if (action == Action::extractTarGz)
            extracted = ArchiveFormat::tarGz;
        QUrl archive;
        if (extracted) {
            const QByteArray ending = *extracted == ArchiveFormat::zip ? ".zip" : *extracted == ArchiveFormat::tar ? ".tar" : ".tar.gz";
            // Named after the base alone, so "caf\xe9 menu.txt" is packed into "caf\xe9 menu.zip"
            // in the same folder.
            archive = urlOf(c.folder + '/' + c.base + ending);
            ArchiveService::createNow(*extracted, {item}, archive, std::nullopt, {});
            if (action != Action::extractOntoTakenName)
                QVERIFY(::unlink(QByteArray(m_root + '/' + itemPath).constData()) == 0);
        }
        if (action == Action::copyThroughQueue || action == Action::moveThroughQueue)
            QVERIFY(::mkdir(QByteArray(m_root + '/' + elsewhere).constData(), 0755) == 0);
        // Taken after the archive and the target folder are made, so that what differs later is
        // the action's doing.
        const QList<QByteArray> before = listing(m_root);

        switch (action) {
        case Action::renameInPlace:
            runRenameInPlace(folder, item, QString(), c);
            break;
        case Action::renameInPlaceOntoTwin:
            runRenameInPlace(folder, item, shown(c.twin), c);
            break;
        case Action::bulkReplace:
            runBulkRename(item, 0, Replace{QStringLiteral("a"), QStringLiteral("4")}, c.replaced + c.extension);
            break;
        case Action::bulkRegex:
            // The last value turns the search text into an expression; without it "(.)" would be
            // looked for literally.
            runBulkRename(item, 0, Replace{QStringLiteral("(.)"), QStringLiteral("$1$1"), true}, c.doubled + c.extension);
            break;
        case Action::bulkCase:
            runBulkRename(item, 1, CaseChange{RenameCase::Upper}, c.upper + c.extension);
            break;
        case Action::bulkPrefix:
            runBulkRename(item, 2, Prefix{QStringLiteral("x-")}, "x-" + name);
            break;
        case Action::bulkSuffix:
            runBulkRename(item, 3, Suffix{QStringLiteral(" v2")}, c.base + " v2" + c.extension);
            break;
        case Action::bulkNumbering:
            runBulkRename(item, 4, Numbering{7, 2, QStringLiteral("-"), RenamePosition::Prefix}, "07-" + name);
            break;
        case Action::bulkDate:
            // The year comes from the modification date that writeFile set, so the result does not
            // depend on the day of the run.
            runBulkRename(item, 5,
                          DateInsert{QStringLiteral("yyyy"), RenameDateSource::ModifiedDate, RenamePosition::Suffix, QStringLiteral("_")},
                          c.base + "_2001" + c.extension);
            break;
        case Action::bulkRemoveWhitespace:
            runBulkRename(item, 6, RemoveWhitespace{}, c.squeezed + c.extension);
            break;
        case Action::bulkReplaceWhitespace:
            runBulkRename(item, 7, ReplaceWhitespace{QStringLiteral("_")}, c.underscored + c.extension);
            break;
        case Action::bulkTruncate:
            runBulkRename(item, 8, Truncate{3}, c.truncated + c.extension);
            break;
        case Action::duplicate: {
            AppState app(PelkTest::windowStores());
            app.setSelectedURLs({item});
            // Waiting for the result here keeps the work from running on after app has gone out of
            // scope.
            QCOMPARE(blockingWait(app.duplicateSelectionInPlace()).size(), 1);
            break;
        }
        case Action::newFolderWithSelection: {
            // The name in the sheet is left as proposed, and the expected listing relies on that
            // being "New Folder".
            NewFolderWithSelectionSheet sheet(folder, {item});
            sheet.show();
            QSignalSpy done(&sheet, &NewFolderWithSelectionSheet::attemptFinished);
            QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
            QVERIFY(!done.isEmpty() || done.wait(10000)); // the work may end within the click
            QCOMPARE(sheet.errorText(), QString());
            break;
        }
        case Action::compressZip:
            compressWithSheet(item, 0);
            break;
        case Action::compressTarGz:
            compressWithSheet(item, 1);
            break;
        case Action::compressTar: {
            // Only the service writes a plain tar.
            ArchiveService service(QString{});
            blockingWait(service.create(ArchiveFormat::tar, {item}, urlOf(c.folder + "/Archive.tar")));
            QList<QByteArray> members;
            // The member's raw name must be the item's bytes with no folder in front, which a
            // listing of the disk alone could not show.
            for (const ArchiveEntry &entry : blockingWait(service.listEntries(urlOf(c.folder + "/Archive.tar"))))
                members << entry.rawPath();
            QCOMPARE(members, QList<QByteArray>{name});
            break;
        }
        case Action::extractZip:
        case Action::extractTar:
        case Action::extractTarGz:
        case Action::extractOntoTakenName: {
            ArchiveService service(QString{});
            QList<QByteArray> members;
            for (const ArchiveEntry &entry : blockingWait(service.listEntries(archive)))
                members << entry.rawPath();
            // Checks the stored name before extracting, so a name spoilt while packing is told
            // apart from one spoilt while unpacking.
            QCOMPARE(members, QList<QByteArray>{name});
            const std::optional<QString> failure = blockingWait(FileActions::extractHere(archive, service));
            // Extracting must fail exactly when the item was left in place.
            QCOMPARE(failure.has_value(), action == Action::extractOntoTakenName);
            if (failure)
                QVERIFY2(failure->startsWith(QStringLiteral("Extract failed: ")), qPrintable(*failure));
            break;
        }
        case Action::copyThroughQueue:
        case Action::moveThroughQueue: {
            // Paste is the same call for both; whether it copies or moves depends on how the item
            // was put on the clipboard.
            if (action == Action::moveThroughQueue)
                FileContextMenu::cut({item});
            else
                FileContextMenu::copy({item});
            QList<QUrl> made;
            QCOMPARE(FileContextMenu::paste(urlOf(elsewhere), &made), std::nullopt);
            QCOMPARE(made, QList<QUrl>{urlOf(elsewhere + '/' + name)});
            // Paste names its targets before the transfers are known to be done, so the jobs are
            // awaited before their states are checked.
            const QList<TransferJob> jobs = PelkTest::waitUntilAllFinal(TransferQueue::shared());
            // This also holds for an empty list of jobs; the listing at the end is what notices
            // that nothing was transferred.
            QVERIFY(std::all_of(jobs.begin(), jobs.end(), [](const TransferJob &job) {
                return job.status.kind() == TransferStatus::Kind::completed;
            }));
            break;
        }
        case Action::trashAndPutBack: {
            AppState app(PelkTest::windowStores());
            app.setSelectedURLs({item});
            blockingWait(app.moveSelectionToTrash());
            // The item must be gone from the tree at this point. Without this check, a trash
            // action that did nothing would pass, since the final state equals the first one.
            QCOMPARE(listing(m_root), expand({"{d}/"}, c));
            // The log is shared, so the newest record is taken as the one just made. Its original
            // path must carry the exact bytes, as putting back depends on it.
            const TrashRecord record = TrashLog::shared().records().constLast();
            QCOMPARE(FileNameCodec::encode(record.originalPath), QByteArray(m_root + '/' + itemPath));
            QCOMPARE(record.displayName, shown(name));
            QCOMPARE(blockingWait(TrashLog::shared().recover(record)), std::nullopt);
            break;
        }
        case Action::tags: {
            // Tries a harmless user attribute first, so that a file system without them skips the
            // row instead of failing it.
            if (::setxattr(QByteArray(m_root + '/' + itemPath).constData(), "user.pelk.probe", "1", 1, 0) != 0)
                QSKIP("the temporary folder's file system takes no user attributes");
            ::removexattr(QByteArray(m_root + '/' + itemPath).constData(), "user.pelk.probe");
            MetadataQuery everywhereHere = TagService::defaultIndexQuery();
            // Restricts the lookup to the temporary tree and to walking it, so that neither other
            // tagged files nor an index on the machine can affect the result.
            everywhereHere.scopes = {FileNameCodec::decode(m_root)};
            everywhereHere.backend = MetadataBackend::Walk;
            TagService service(everywhereHere);
            blockingWait(service.addTag(Tag{QStringLiteral("Menu"), 6}, item));
            // The inner parentheses keep the comma within Tag from splitting the macro's
            // arguments.
            QCOMPARE(blockingWait(service.tags(item)), QList<Tag>{(Tag{QStringLiteral("Menu"), 6})});
            QCOMPARE(blockingWait(service.files(QStringLiteral("Menu"))), QList<QUrl>{item});
            // The twin looks the same when shown, so a tag that reached it would mean the file was
            // found by its shown name and not its bytes.
            if (!c.twin.isEmpty())
                QCOMPARE(blockingWait(service.tags(urlOf(c.folder + '/' + c.twin))), QList<Tag>{});
            break;
        }
        case Action::getInfoName:
            runGetInfoRename(item, QString(), c, after);
            break;
        case Action::getInfoNameOntoTwin:
            runGetInfoRename(item, shown(c.twin), c, after);
            break;
        case Action::search:
        case Action::smartFolder: {
            // The start of the name as the user sees and types it.
            SearchQuery query;
            query.scope = SearchScope::currentFolder(folder);
            // For "caf\xe9" this is "caf", which fits the twin as well, so both may be found. A
            // shorter name is used whole.
            query.text = shown(c.base).left(3);
            if (action == Action::smartFolder) {
                // Kept, read back by a store that starts from the file, then run.
                SmartFolderStore store(m_tree->path(QStringLiteral("smart-folders.json")));
                SmartFolder saved{QUuid::createUuid(), QStringLiteral("Menus"), query, std::nullopt};
                blockingWait(store.upsert(saved));
                // A second store on the same file has to read the query back from disk, where the
                // first might answer from memory.
                SmartFolderStore again(m_tree->path(QStringLiteral("smart-folders.json")));
                const QList<SmartFolder> read = blockingWait(again.all());
                QCOMPARE(read.size(), 1);
                query = read.constFirst().query;
                // The file lies in the tree under test, and the final listing would count it as a
                // change.
                QVERIFY(::unlink(QByteArray(m_root + "/smart-folders.json").constData()) == 0);
            }
            QList<QUrl> hits;
            for (const SearchResult &hit : SearchEngine::shared().runOnceSync(query))
                hits << hit.url;
            // The item itself, and every hit (its look-alike twin too) names a file that is there.
            QVERIFY(hits.contains(item));
            // A URL that had lost a byte, or put a replacement character in its place, would lead
            // to no file.
            for (const QUrl &hit : std::as_const(hits))
                QVERIFY2(::access(FileNameCodec::encode(FileNameCodec::localPath(hit)).constData(), F_OK) == 0,
                         hit.toEncoded().constData());
            break;
        }
        }
        // A failed check in one of the helpers returns from that helper alone. Stopping here keeps
        // one failure from being followed by misleading ones about the tree.
        if (QTest::currentTestFailed())
            return;
        // What the action made is there, and nothing else changed.
        QTRY_COMPARE(listing(m_root), after);
        // With no path added, the loop below would have nothing to read.
        if (after == before)
            return;
        // The item kept its contents wherever it went.
        for (const QByteArray &path : after) {
            // Looks at new files that end in the full old name: the copy "dest\xfe/caf\xe9
            // menu.txt", or "07-caf\xe9 menu.txt" after numbering. Names changed at the end, such
            // as "caf\xe9 menu v2.txt", and archives do not match and are not read.
            if (!before.contains(path) && path.endsWith(name) && !path.endsWith('/'))
                QCOMPARE(FileOps::readRegularFile(FileNameCodec::decode(QByteArray(m_root + '/' + path))), QByteArray("contents of " + name));
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code is included below,
// after the full definition.
PELK_TEST_CLASS(NamesAsBytesTest)
#include "NamesAsBytesTest.moc"
