/*
 * Checks the rules and messages behind creating files, folders, links, templates and archives, and
 * behind renaming in bulk. The disk tests set up a small tree, call one function and then look at
 * both its outcome and the files, chiefly to see that what was there is left untouched. Naming,
 * counting and message tests mostly run from data tables, where each _data slot fills the columns
 * that the slot of the same name fetches. The last test covers the two helpers that keep late
 * results of background work from reaching the receiver.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Models/FileOperations/ArchiveNaming.h"
#include "Models/FileOperations/FileTemplates.h"
#include "Models/FileOperations/LatestValueRelay.h"
#include "Models/FileOperations/NewItems.h"
#include "Models/FileOperations/RenameRecipeEditing.h"
#include "Models/FileOperations/ScanGeneration.h"
#include "Archives/ArchiveError.h"
#include "Platform/FileSystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <unistd.h>

using namespace Pelk;

namespace {

// The text a symbolic link holds, as written.
QString linkContent(const QString &path)
{
    // readlink writes no terminating zero, so the text is built from the returned length. A target
    // longer than the buffer would be cut without an error.
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    // Anything that is not a readable link gives a null string, which cannot equal an expected
    // path.
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}
} // namespace

// The disk work and texts behind the file-operation sheets.
class FileOperationModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // The euro sign takes three bytes in UTF-8, so 84 of them leave exactly three bytes to the
        // limit: "abc" reaches 255 and passes, "abcd" makes 256 and is refused.
        const QString three = QString(84, QChar(0x20AC)); // 84 × 3 bytes = 252
        QTest::newRow("255 bytes") << three + QStringLiteral("abc") << QString();
        QTest::newRow("256 bytes") << three + QStringLiteral("abcd") << QStringLiteral("Filename is too long (max 255 bytes).");
        // These are only 100 characters but 300 bytes, which shows that the limit counts encoded
        // bytes.
        QTest::newRow("100 three-byte characters") << QString(100, QChar(0x20AC)) << QStringLiteral("Filename is too long (max 255 bytes).");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("Filename '..' is reserved.");
        QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("Filename cannot contain '/'.");
        // Blanks around the name are removed before the checks, so a name of blanks alone counts
        // as empty.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("Filename cannot be empty.");
        QTest::newRow("existing file") << QStringLiteral("taken.txt") << QStringLiteral("A file or folder named taken.txt already exists.");
        // The message carries the trimmed name, and the clash is found only because the check uses
        // that name too.
        QTest::newRow("existing folder") << QStringLiteral(" folder ") << QStringLiteral("A file or folder named folder already exists.");
        // A link whose target is gone still occupies its name. An existence check that follows
        // links would call the name free.
        QTest::newRow("dangling link") << QStringLiteral("dangling") << QStringLiteral("A file or folder named dangling already exists.");
    }
    void newFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("taken.txt"), "keep");
        tree.makeDir(QStringLiteral("folder"));
        tree.makeLink(QStringLiteral("dangling"), tree.path(QStringLiteral("nowhere")));
        // One call covers the good and the bad rows: created and error exclude each other, which
        // the two comparisons below check together.
        const NewItems::FileOutcome outcome = NewItems::createEmptyFile(tree.url(), typed);
        QCOMPARE(outcome.error, error);
        QCOMPARE(outcome.created.has_value(), error.isEmpty());
        if (outcome.created) {
            // The file must appear under the trimmed name, the form that was checked, and be
            // empty.
            QCOMPARE(outcome.created->toLocalFile(), tree.path(typed.trimmed()));
            QCOMPARE(QFileInfo(tree.path(typed.trimmed())).size(), 0);
        }
        QCOMPARE(tree.read(QStringLiteral("taken.txt")), QByteArray("keep"));
        // Opening the dangling link for writing would create its target, so a file of that name
        // would mean the creation went through the link.
        QVERIFY(!tree.exists(QStringLiteral("nowhere")));
    }

    // The second item of a name already moved fails on its own; nothing is replaced.
    void folderWithSelectionNeverReplaces()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("one/report.txt"), "first");
        tree.makeFile(QStringLiteral("two/report.txt"), "second");
        // Both items have the same file name, so after the first move the second finds its place
        // in the new folder taken. The folder's name is given with blanks to show that it is
        // trimmed to "Bundle".
        const NewItems::FolderOutcome outcome = NewItems::createFolderAndMove(
            tree.url(), QStringLiteral("  Bundle "), {tree.url(QStringLiteral("one/report.txt")), tree.url(QStringLiteral("two/report.txt"))});
        QVERIFY(outcome.folderCreated);
        // The summary counts the moved items against all of them, while partialFailures has one
        // entry for each item that failed, beginning with its name.
        QCOMPARE(outcome.error, QStringLiteral("Moved 1 of 2 items."));
        QCOMPARE(outcome.partialFailures.size(), 1);
        QVERIFY(outcome.partialFailures.first().startsWith(QStringLiteral("report.txt: ")));
        QCOMPARE(tree.read(QStringLiteral("Bundle/report.txt")), QByteArray("first"));
        // The refused item stays where it was, so nothing is lost when only part of the selection
        // can be moved.
        QCOMPARE(tree.read(QStringLiteral("two/report.txt")), QByteArray("second"));
    }

    void folderWithSelectionRefusals()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("Taken"), "file");
        tree.makeFile(QStringLiteral("a.txt"));
        QCOMPARE(NewItems::createFolderAndMove(tree.url(), QStringLiteral("x/y"), {}).error,
                 QStringLiteral("Folder name cannot contain '/'."));
        // The name is taken by a file, not by a folder, and it blocks the new folder just the
        // same.
        QCOMPARE(NewItems::createFolderAndMove(tree.url(), QStringLiteral("Taken"), {}).error,
                 QStringLiteral("A folder named Taken already exists."));
        // The new folder itself among the items is passed over, and counts as moved.
        const NewItems::FolderOutcome outcome = NewItems::createFolderAndMove(
            tree.url(), QStringLiteral("New"), {tree.url(QStringLiteral("New")), tree.url(QStringLiteral("a.txt"))});
        // The folder cannot be moved into itself. Passing over it without a failure lets the whole
        // action succeed, since the other item did move.
        QVERIFY(outcome.succeeded());
        QVERIFY(tree.exists(QStringLiteral("New/a.txt")));
    }

    void links()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/file.txt"), "data");
        tree.makeDir(QStringLiteral("dest"));
        const QUrl source = tree.url(QStringLiteral("src/file.txt"));
        // As with new files, the name is trimmed first, so two blanks are an empty name.
        QCOMPARE(NewItems::createLink(source, tree.url(QStringLiteral("dest")), QStringLiteral("  "), NewItems::LinkKind::symbolic).error,
                 QStringLiteral("Link name cannot be empty."));
        QVERIFY(NewItems::createLink(source, tree.url(QStringLiteral("src")), QStringLiteral(" link "), NewItems::LinkKind::symbolic).created);
        QCOMPARE(QFileInfo(tree.path(QStringLiteral("src/link"))).symLinkTarget(), tree.path(QStringLiteral("src/file.txt")));
        // symLinkTarget gives an absolute path even for a relative link, so the comparison above
        // cannot tell them apart. Reading the raw text shows that the link itself holds the full
        // path.
        QCOMPARE(linkContent(tree.path(QStringLiteral("src/link"))), tree.path(QStringLiteral("src/file.txt")));
        // The wanted name is that of the source itself. The clash is found beforehand, so
        // attempted stays false: no link was tried, and the error is not one from the system.
        const NewItems::LinkOutcome taken = NewItems::createLink(source, tree.url(QStringLiteral("src")), QStringLiteral("file.txt"), NewItems::LinkKind::hard);
        QCOMPARE(taken.error, QStringLiteral("A file already exists at file.txt."));
        QVERIFY(!taken.attempted);
        QVERIFY(NewItems::createLink(source, tree.url(QStringLiteral("dest")), QStringLiteral("hard"), NewItems::LinkKind::hard).created);
        // The hard link is a second name for the same file, so reading it gives the source's
        // contents.
        QCOMPARE(tree.read(QStringLiteral("dest/hard")), QByteArray("data"));
    }

    // A character cut in two at the limit is dropped; only bytes that are not UTF-8 make a
    // template binary.
    void templatePreview()
    {
        PelkTest::TempTree tree;
        // The letters fill 2047 bytes and the euro sign takes bytes 2048 to 2050, so a preview
        // that ends after one or two of its bytes cuts it in two. The expected text is the 2047
        // letters alone, with no replacement character at the end.
        const QByteArray cut = QByteArray(2047, 'a') + QByteArray("\xE2\x82\xAC", 3) + "tail";
        tree.makeFile(QStringLiteral("cut.txt"), cut);
        tree.makeFile(QStringLiteral("binary.bin"), QByteArray("ab\xFF\xFE", 4));
        const auto user = [&](const QString &name) {
            // A template of the user's has no text of its own but a URL to read it from, hence the
            // empty optional before the last field.
            return FileTemplate{QStringLiteral("user:x"), name, QStringLiteral("txt"), std::nullopt, tree.url(name)};
        };
        QCOMPARE(FileTemplates::previewText(user(QStringLiteral("cut.txt"))), QString(2047, u'a'));
        QCOMPARE(FileTemplates::previewText(user(QStringLiteral("binary.bin"))), QStringLiteral("(binary template)"));
        // A file that cannot be read gets the same text as a binary one; the preview does not tell
        // the two apart.
        QCOMPARE(FileTemplates::previewText(user(QStringLiteral("missing"))), QStringLiteral("(binary template)"));
        QCOMPARE(FileTemplates::previewText(FileTemplates::builtIns().first()), QStringLiteral("(empty)"));
        // C3 begins a character of two bytes and the data ends there, so it counts as cut off and
        // is dropped.
        QCOMPARE(FileTemplates::decodePreview(QByteArray("ok\xC3", 3)), std::optional<QString>(QStringLiteral("ok")));
        // Here a byte follows C3 that cannot continue the character. That is an error and not a
        // cut, so no text comes back, which previewText shows as a binary template.
        QCOMPARE(FileTemplates::decodePreview(QByteArray("\xC3(", 2)), std::nullopt);
    }

    void userTemplates()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("b.txt"));
        tree.makeFile(QStringLiteral("A.md"));
        tree.makeFile(QStringLiteral("c.sh"));
        tree.makeFile(QStringLiteral("Makefile"));
        tree.makeFile(QStringLiteral(".hidden"));
        tree.makeDir(QStringLiteral("sub.d"));
        QStringList labels;
        QStringList extensions;
        // The folder sub.d and the hidden file are passed over, which leaves four of the six
        // entries made above.
        for (const FileTemplate &templ : FileTemplates::loadUserTemplates(tree.root())) {
            labels << templ.label;
            extensions << templ.suggestedExtension;
        }
        // The order ignores letter case: sorted by code, both A and Makefile would come before b.
        // The label is the name without its extension, so Makefile keeps its whole name.
        QCOMPARE(labels, (QStringList{QStringLiteral("A (user)"), QStringLiteral("b (user)"), QStringLiteral("c (user)"), QStringLiteral("Makefile (user)")}));
        // A file without an extension suggests txt.
        QCOMPARE(extensions, (QStringList{QStringLiteral("md"), QStringLiteral("txt"), QStringLiteral("sh"), QStringLiteral("txt")}));
        QVERIFY(FileTemplates::loadUserTemplates(tree.path(QStringLiteral("absent"))).isEmpty());
        // Loading only reads, so looking for templates in a folder that does not exist must not
        // create it.
        QVERIFY(!tree.exists(QStringLiteral("absent")));
    }

    void templateFilenames_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // Changing the template replaces the extension and keeps the rest of what was typed.
        QTest::newRow("untouched") << QStringLiteral("Untitled.txt") << QStringLiteral("md") << QStringLiteral("Untitled.md");
        QTest::newRow("blank around untouched") << QStringLiteral("  Untitled.txt ") << QStringLiteral("py") << QStringLiteral("Untitled.py");
        QTest::newRow("typed") << QStringLiteral("report.txt") << QStringLiteral("md") << QStringLiteral("report.md");
        QTest::newRow("no extension") << QStringLiteral("notes") << QStringLiteral("py") << QStringLiteral("notes.py");
        // Only the part after the last dot is replaced, so "archive.tar" stays.
        QTest::newRow("double extension") << QStringLiteral("archive.tar.gz") << QStringLiteral("json") << QStringLiteral("archive.tar.json");
        // With the field cleared there is no name to keep, and "Untitled" stands in for it.
        QTest::newRow("cleared") << QString() << QStringLiteral("sh") << QStringLiteral("Untitled.sh");
    }
    void templateFilenames()
    {
        QFETCH(QString, current);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        // The row's id picks the built-in template, so the position in the list does not matter
        // here.
        for (const FileTemplate &templ : FileTemplates::builtIns()) {
            if (templ.id == id)
                QCOMPARE(FileTemplates::filenameFor(current, templ), expected);
        }
    }

    void templateCreation()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("taken.md"), "mine");
        tree.makeFile(QStringLiteral("Invoice.html"), "<html/>");
        // This one is taken by position, so the second built-in has to stay the Markdown template;
        // the "# Title" check below depends on it.
        const FileTemplate markdown = FileTemplates::builtIns().at(1);
        // create returns the error text, and an empty optional when the file was made. A taken
        // name is refused and its contents stay.
        QCOMPARE(FileTemplates::create(markdown, tree.url(), QStringLiteral("taken.md")),
                 std::optional<QString>(QStringLiteral("A file already exists at taken.md.")));
        QCOMPARE(tree.read(QStringLiteral("taken.md")), QByteArray("mine"));
        QCOMPARE(FileTemplates::create(markdown, tree.url(), QStringLiteral("new.md")), std::nullopt);
        QVERIFY(tree.read(QStringLiteral("new.md")).startsWith("# Title\n"));
        const FileTemplate user{QStringLiteral("user:i"), QStringLiteral("Invoice (user)"), QStringLiteral("html"), std::nullopt,
                                tree.url(QStringLiteral("Invoice.html"))};
        // For a user template the new file's contents come from the file behind its URL, not from
        // a text held in memory.
        QCOMPARE(FileTemplates::create(user, tree.url(), QStringLiteral("Untitled.html")), std::nullopt);
        QCOMPARE(tree.read(QStringLiteral("Untitled.html")), QByteArray("<html/>"));
        // The folder in this name does not exist and is not created on the way, so an error comes
        // back.
        QVERIFY(FileTemplates::create(markdown, tree.url(), QStringLiteral("missing/x.md")).has_value());
        // The four are taken.md, Invoice.html, new.md and Untitled.html. Hidden files are counted
        // as well, so a temporary file left by the refused or failed calls would show.
        QCOMPARE(QDir(tree.root()).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot).size(), 4);
    }

    void archiveNames_data()
    {
        // A name in "present" that ends with a slash stands for a folder. The format is carried as
        // an int and cast back in archiveNames.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << int(ArchiveFormat::zip) << QStringLiteral("Archive.zip");
        QTest::newRow("first taken") << QStringList{QStringLiteral("Archive.zip")} << int(ArchiveFormat::zip) << QStringLiteral("Archive 2.zip");
        // The lowest free number is taken, not the one after the highest: with 1 and 3 in use the
        // answer is 2.
        QTest::newRow("gap") << QStringList{QStringLiteral("Archive.zip"), QStringLiteral("Archive 3.zip")} << int(ArchiveFormat::zip)
                             << QStringLiteral("Archive 2.zip");
        QTest::newRow("two taken") << QStringList{QStringLiteral("Archive.zip"), QStringLiteral("Archive 2.zip")} << int(ArchiveFormat::zip)
                                   << QStringLiteral("Archive 3.zip");
        // A folder blocks a name just as a file does, so looking for files alone would not be
        // enough.
        QTest::newRow("folder counts") << QStringList{QStringLiteral("Archive.zip/")} << int(ArchiveFormat::zip) << QStringLiteral("Archive 2.zip");
        // The number goes before the whole ".tar.gz", so the result is not "Archive.tar 2.gz".
        QTest::newRow("tar.gz") << QStringList{QStringLiteral("Archive.tar.gz")} << int(ArchiveFormat::tarGz) << QStringLiteral("Archive 2.tar.gz");
    }
    void archiveNames()
    {
        QFETCH(QStringList, present);
        QFETCH(int, format);
        QFETCH(QString, expected);
        PelkTest::TempTree tree;
        for (const QString &name : present) {
            if (name.endsWith(u'/'))
                tree.makeDir(name.chopped(1));
            else
                tree.makeFile(name);
        }
        // This only works out a name and creates nothing, so another file could still take it
        // before the archive is written. isDestinationTaken recognises that case from the error.
        QCOMPARE(ArchiveNaming::freeArchiveURL(tree.url(), QStringLiteral("Archive"), ArchiveFormat(format)).toLocalFile(), tree.path(expected));
    }

    void archiveMessages()
    {
        // make_exception_ptr packs the error without a throw, in the form in which a failure from
        // background work would be handed on.
        QCOMPARE(ArchiveNaming::failureMessage(std::make_exception_ptr(ArchiveError::encryptionNotSupported())),
                 QStringLiteral("Encrypted archives aren't supported in v1."));
        // Every failure says why; none ends at "couldn't be created." with nothing after it.
        QCOMPARE(ArchiveNaming::failureMessage(std::make_exception_ptr(ArchiveError::unsupportedFormat(ArchiveFormat::sevenZip))),
                 QStringLiteral("Pelk can’t read or write 7-Zip archives, only ZIP, tar and tar.gz archives."));
        // The internal text names a library call that means nothing to the user, so it is replaced
        // by a plain reason. The text of an io error, below, is passed on as it is.
        QCOMPARE(ArchiveNaming::failureMessage(std::make_exception_ptr(ArchiveError::compressionFailed(QStringLiteral("compression_stream_process error")))),
                 QStringLiteral("The archive couldn’t be created: its contents couldn’t be compressed."));
        QCOMPARE(ArchiveNaming::failureMessage(std::make_exception_ptr(ArchiveError::io(QStringLiteral("zip limit exceeded: name")))),
                 QStringLiteral("The archive couldn’t be created: zip limit exceeded: name"));
        // A move that fails with EEXIST means that something already stands at the destination,
        // which is told apart from failures of the archive itself.
        const auto taken = std::make_exception_ptr(FileSystemError(EEXIST, QStringLiteral("/x"), FileSystemError::Operation::Move));
        QVERIFY(ArchiveNaming::isDestinationTaken(taken));
        QVERIFY(!ArchiveNaming::isDestinationTaken(std::make_exception_ptr(ArchiveError::unknownFormat())));
    }

    // An unchanged name is not blocked: nothing is asked of it and nothing stands in its way.
    void renameCounts_data()
    {
        QTest::addColumn<QList<RenameStatus>>("statuses");
        QTest::addColumn<QString>("counts");
        // Collisions and invalid names both count as blocked; unchanged names are counted on their
        // own.
        const RenameStatus ok = RenameStatus::ok(), same = RenameStatus::noop(), clash = RenameStatus::collision();
        const RenameStatus refused = RenameStatus::invalid(QStringLiteral("Reserved name"));
        // The ready count is shown in each row. The unchanged count appears only when it is above
        // zero, and the blocked count when it is above zero or nothing is unchanged.
        QTest::newRow("no step yet") << QList<RenameStatus>{same} << "0 ready · 1 unchanged";
        QTest::newRow("no step, three files") << QList<RenameStatus>{same, same, same} << "0 ready · 3 unchanged";
        QTest::newRow("all ready") << QList<RenameStatus>{ok, ok} << "2 ready · 0 blocked";
        QTest::newRow("some unchanged") << QList<RenameStatus>{ok, same, ok} << "2 ready · 1 unchanged";
        QTest::newRow("refused and clashing") << QList<RenameStatus>{ok, refused, clash} << "1 ready · 2 blocked";
        // One ok, one unchanged and two collisions give all three parts, in a fixed order that
        // does not follow the order of the files.
        QTest::newRow("all three") << QList<RenameStatus>{clash, same, ok, clash} << "1 ready · 1 unchanged · 2 blocked";
        QTest::newRow("no files") << QList<RenameStatus>{} << "0 ready · 0 blocked";
    }
    void renameCounts()
    {
        QFETCH(QList<RenameStatus>, statuses);
        QFETCH(QString, counts);
        RenamePlan plan;
        // The URLs are left empty because the counts come from the statuses alone.
        for (const RenameStatus &status : statuses)
            plan.entries.append({QUrl(), QUrl(), status});
        QCOMPARE(RenameRecipeEditing::counts(plan), counts);
    }

    void renameTexts()
    {
        QCOMPARE(RenameRecipeEditing::title(1), QStringLiteral("Rename 1 item"));
        // Only exactly one item takes the singular, so zero reads "items".
        QCOMPARE(RenameRecipeEditing::title(0), QStringLiteral("Rename 0 items"));
        RenamePlan plan;
        plan.entries = {{QUrl(), QUrl(), RenameStatus::ok()}, {QUrl(), QUrl(), RenameStatus::noop()}, {QUrl(), QUrl(), RenameStatus::ok()}};
        QCOMPARE(RenameRecipeEditing::counts(plan), QStringLiteral("2 ready · 1 unchanged"));
        // Two names are ready and one is unchanged, and the unchanged one does not stop the
        // commit. The same plan is refused when the second argument is true.
        QVERIFY(RenameRecipeEditing::canCommit(plan, false));
        QVERIFY(!RenameRecipeEditing::canCommit(plan, true));
        plan.entries.append({QUrl(), QUrl(), RenameStatus::collision()});
        // A single blocked entry refuses the whole plan, even with two others ready.
        QVERIFY(!RenameRecipeEditing::canCommit(plan, false));
        QCOMPARE(RenameRecipeEditing::pill(RenameStatus::collision()).colour, RenameRecipeEditing::Pill::Colour::orange);
        QCOMPARE(RenameRecipeEditing::pill(RenameStatus::invalid(QStringLiteral("Reserved name"))).text, QStringLiteral("Reserved name"));
        // defaultStep takes a position in the list of step kinds, so the numbers in this test
        // change meaning if that list is reordered.
        QCOMPARE(RenameRecipeEditing::rowTitle(RenameRecipeEditing::defaultStep(0)), QStringLiteral("Find / Replace"));
        QCOMPARE(RenameRecipeEditing::rowTitle(RenameRecipeEditing::defaultStep(6)), QStringLiteral("Remove Whitespace"));
        RenameRecipe recipe{{RenameRecipeEditing::defaultStep(2), RenameRecipeEditing::defaultStep(3), RenameRecipeEditing::defaultStep(8)}};
        // Without its first step the recipe begins with the one made from position 3, the suffix.
        // The result is a new recipe, which has to be assigned.
        recipe = RenameRecipeEditing::removed(recipe, 0);
        QCOMPARE(recipe.steps.size(), 2);
        QCOMPARE(RenameRecipeEditing::rowTitle(recipe.steps.at(0)), QStringLiteral("Suffix"));
        // Two steps are left, so index 5 is out of range and the recipe comes back unchanged.
        QCOMPARE(RenameRecipeEditing::removed(recipe, 5), recipe);
    }

    // A stale scan never speaks again; a relay hands over only the newest value.
    void scanGenerations()
    {
        ScanGeneration generation;
        // Each begin gives a new number and makes the one before it stale, so a scan that is
        // overtaken can notice that its result is no longer wanted.
        const quint64 first = generation.begin();
        const quint64 second = generation.begin();
        QVERIFY(!generation.isCurrent(first));
        QVERIFY(generation.isCurrent(second));
        // Invalidating makes the running scan stale without starting another, as when its result
        // is no longer needed at all.
        generation.invalidate();
        QVERIFY(!generation.isCurrent(second));

        QObject receiver;
        QList<int> seen;
        // The list is filled without a lock, which works because the values are handed over
        // through the event loop of the receiver's thread, this one, and not on the worker.
        auto relay = LatestValueRelay<int>::make(&receiver, [&seen](const int &value) { seen << value; });
        QThread *worker = QThread::create([relay] {
            for (int value = 1; value <= 1000; ++value)
                relay->publish(value);
        });
        worker->start();
        // This blocks without running the event loop, so the values pile up in the relay while the
        // worker publishes them. The thread must also have ended before it is deleted, as
        // destroying a running QThread ends the program.
        QVERIFY(worker->wait(10000));
        delete worker;
        // The macro runs the event loop while it waits, which is what lets the relay deliver at
        // last. The newest value, 1000, must be the last one seen.
        QTRY_VERIFY(!seen.isEmpty() && seen.last() == 1000);
        // Fewer calls than values shows that older ones were overwritten and not queued one by
        // one.
        QVERIFY(seen.size() < 1000);
        // The value is published and the relay closed before any event is processed. The 5 is then
        // still on its way, and closing must drop it, so 1000 stays the last value seen.
        relay->publish(5);
        relay->close();
        QCoreApplication::processEvents();
        QCOMPARE(seen.last(), 1000);
    }
};

PELK_TEST_CLASS(FileOperationModelsTest)
#include "FileOperationModelsTest.moc"
