/*
 * Runs the file actions against real files in a temporary folder, the real clipboard and real
 * archives, and compares both the returned texts and what is on disk afterwards. Each slot builds
 * its own tree, so no files pass from one to the next; the asynchronous actions are run to their
 * end by blockingWait before anything is checked. In most of them an empty optional means success
 * and a string is the message for the user. The git command lines are checked through a script
 * that records its arguments, while the branch name is asked of the installed git.
 */
#include "TestRegistry.h"
#include "WindowModelStores.h"
#include "TempTree.h"

#include "Archives/ArchiveFormat.h"
#include "Archives/ArchiveService.h"
#include "Git/GitService.h"
#include "Models/AppState/AppState.h"
#include "Models/FileActions/FileActions.h"
#include "Models/FileActions/FilePasteboard.h"
#include "Models/FileActions/GitFileActions.h"
#include "Models/FileActions/SelectSame.h"
#include "Platform/BlockingWait.h"
#include "Platform/FileNameCodec.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace Pelk;
using PelkTest::TempTree;

class FileActionsTest : public QObject
{
    Q_OBJECT

    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

    // Reduces full URLs to file names so that an expected set can be written as plain strings. A
    // missing result and an empty set both come out empty here, so tests that care about the
    // difference check the optional itself.
    static QSet<QString> names(const std::optional<QSet<QUrl>> &urls)
    {
        QSet<QString> result;
        for (const QUrl &u : urls.value_or(QSet<QUrl>()))
            result.insert(u.fileName());
        return result;
    }

    // A git that writes its working folder and arguments, one a line, to record.txt.
    static QString fakeGit(TempTree &tree)
    {
        // The script appends to this file, so two runs without a removal between them would leave
        // both command lines in it. Tests remove it before each further run they want to compare.
        const QString record = tree.path(QStringLiteral("record.txt"));
        // The braces send the output of pwd and of the loop through one redirection, giving the
        // working folder first and then one argument a line. The record's path stands between
        // single quotes in the script, so a blank in it does no harm but a single quote would end
        // it early.
        const QString script = tree.makeFile(QStringLiteral("bin/git"),
                                             "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '"
                                                 + QFile::encodeName(record) + "'\n");
        // The script is run as a program of its own through its first line, so it needs the
        // execute bit as well as the read bit.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
        return script;
    }

private Q_SLOTS:
    void duplicatesUnderFreeNames()
    {
        TempTree tree;
        const QString report = tree.makeFile(QStringLiteral("report.pdf"), "pdf");
        const QString photos = tree.makeDir(QStringLiteral("Photos"));
        const QString backup = tree.makeFile(QStringLiteral("backup.tar.gz"), "gz");
        AppState app(PelkTest::windowStores());
        // The first copy takes the plain "copy" name. The second call finds that name in use and
        // goes on to "copy 2", so the outcome depends on the order of these two calls.
        QCOMPARE(blockingWait(app.duplicateInPlace({url(report)})), QList<QUrl>{url(tree.path("report copy.pdf"))});
        QCOMPARE(blockingWait(app.duplicateInPlace({url(report)})), QList<QUrl>{url(tree.path("report copy 2.pdf"))});
        // The word goes before the last extension only: backup.tar.gz is split into "backup.tar"
        // and ".gz". A folder's name is not split, and the results come back in the order of the
        // items given.
        QCOMPARE(blockingWait(app.duplicateInPlace({url(photos), url(backup)})),
                 (QList<QUrl>{url(tree.path("Photos copy")), url(tree.path("backup.tar copy.gz"))}));
        QCOMPARE(tree.read(QStringLiteral("report copy 2.pdf")), QByteArray("pdf"));
    }

    void deleteImmediatelyTexts()
    {
        // One item is named by its last path component; several are only counted, four here.
        QCOMPARE(FileActions::deleteImmediatelyMessage({url("/x/a b.txt")}), QStringLiteral("Delete \"a b.txt\" immediately?"));
        QCOMPARE(FileActions::deleteImmediatelyMessage({url("/a"), url("/b"), url("/c"), url("/d")}),
                 QStringLiteral("Delete 4 items immediately?"));
        QCOMPARE(FileActions::deleteImmediatelyInformative(),
                 QStringLiteral("This will bypass the Trash. The action cannot be undone."));
        TempTree tree;
        tree.makeFile(QStringLiteral("dir/inner.txt"));
        const QString target = tree.makeFile(QStringLiteral("outside.txt"), "keep");
        // The link points out of the folder about to be deleted, so a deletion that followed links
        // would take outside.txt with it.
        tree.makeLink(QStringLiteral("dir/link"), target);
        // The second item does not exist. The folder beside it must be deleted all the same.
        blockingWait(FileActions::deleteImmediately({tree.url("dir"), tree.url("missing")}));
        QVERIFY(!tree.exists(QStringLiteral("dir")));
        QCOMPARE(tree.read(QStringLiteral("outside.txt")), QByteArray("keep")); // a link inside is removed, not followed
    }

    void pasteboardTexts()
    {
        const QList<QUrl> three{url("/a/one.txt"), url("/a/two words.txt"), url("/b/#3")};
        // Plain paths are joined by line breaks without one at the end, and blanks and "#" stay as
        // they are.
        QCOMPARE(FilePasteboard::pathsText(three, false), QStringLiteral("/a/one.txt\n/a/two words.txt\n/b/#3"));
        // As URLs the same names must be encoded: a bare "#" would start a fragment and cut the
        // name off, so it becomes %23, and the blank becomes %20.
        QCOMPARE(FilePasteboard::pathsText(three, true),
                 QStringLiteral("file:///a/one.txt\nfile:///a/two%20words.txt\nfile:///b/%233"));
    }

    void cutCopyAndPaste()
    {
        QClipboard &clipboard = *QGuiApplication::clipboard();
        // The last argument marks the files as cut. It travels as a separate marker in the
        // clipboard data, which isCut reads back.
        FilePasteboard::writeFiles(clipboard, {url("/src/a"), url("/src/b")}, true);
        QVERIFY(FilePasteboard::canPaste(clipboard.mimeData()));
        QVERIFY(FilePasteboard::isCut(clipboard.mimeData()));
        // Each pasted file becomes one job in the same order, and its destination is the target
        // folder plus the file's own name: /src/b goes to /dst/b. The last argument chooses moving
        // over copying.
        const QList<TransferJob> jobs = FilePasteboard::pasteJobs(FilePasteboard::pastedFiles(clipboard.mimeData()), url("/dst"), true);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.at(1).kind, TransferKind::move);
        QCOMPARE(jobs.at(1).destination, url("/dst/b"));
        QCOMPARE(jobs.at(1).conflictPolicy, std::optional<ConflictPolicy>(ConflictPolicy::askEachTime));

        // Writing again replaces the clipboard's data as a whole, so the marker of the earlier cut
        // must not survive into this copy.
        FilePasteboard::writeFiles(clipboard, {url("/src/a")}, false);
        QVERIFY(!FilePasteboard::isCut(clipboard.mimeData()));

        // Only local files are pasted; a marker other than "1" is a copy.
        auto *data = new QMimeData;
        // Of the three URLs only the one with the file scheme may come back from pastedFiles. The
        // clipboard takes ownership of the data in setMimeData, which is why it is created with
        // new and not deleted here.
        data->setUrls({QUrl(QStringLiteral("https://example.com/x")), url("/src/c"), QUrl(QStringLiteral("pelk-sftp://h/y"))});
        data->setData(FilePasteboard::cutMarkerType, "2");
        clipboard.setMimeData(data);
        QCOMPARE(FilePasteboard::pastedFiles(clipboard.mimeData()), QList<QUrl>{url("/src/c")});
        QVERIFY(!FilePasteboard::isCut(clipboard.mimeData()));
        auto *markerOnly = new QMimeData;
        markerOnly->setData(FilePasteboard::cutMarkerType, "1");
        clipboard.setMimeData(markerOnly);
        // The marker without URLs is enough for canPaste, although pastedFiles then has nothing to
        // give. Callers must therefore be ready for an empty list even after canPaste said yes.
        QVERIFY(FilePasteboard::canPaste(clipboard.mimeData()));
        QVERIFY(FilePasteboard::pastedFiles(clipboard.mimeData()).isEmpty());
    }

    // A name that is not UTF-8 goes on the pasteboard as percent-encoded bytes and is pasted
    // under those bytes, into a folder so named too; plain text shows it as the list does.
    void namesThatAreNotUtf8OnThePasteboard()
    {
        TempTree tree;
        // The byte E9 alone is "é" in Latin-1 but not valid UTF-8. The names are created from raw
        // bytes because a QString passed through the usual encoding would turn into other bytes.
        const QString file = tree.makeRawFile("caf\xe9.txt", "bytes");
        const QString folder = tree.makeRawDir("d\xe9");
        // The codec builds this URL instead of the url() helper above, as the name has to keep its
        // original byte through the URL and back.
        const QUrl fileURL = FileNameCodec::fileUrl(file);
        QClipboard &clipboard = *QGuiApplication::clipboard();
        FilePasteboard::writeFiles(clipboard, {fileURL}, false);
        // The single byte appears as %E9. Had the name been re-encoded as UTF-8 on the way, it
        // would read %C3%A9 and point to a different file.
        QVERIFY(clipboard.mimeData()->data(QStringLiteral("text/uri-list")).contains("/caf%E9.txt"));
        const QList<QUrl> pasted = FilePasteboard::pastedFiles(clipboard.mimeData());
        QCOMPARE(pasted, QList<QUrl>{fileURL});

        const QList<TransferJob> jobs = FilePasteboard::pasteJobs(pasted, FileNameCodec::fileUrl(folder), false);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().source, fileURL);
        // section with index -1 takes what follows the last slash, the file's name in its decoded
        // form, so both sides of the comparison hold the name the codec produced.
        QCOMPARE(jobs.first().destination, FileNameCodec::fileUrl(folder + QStringLiteral("/") + file.section(QLatin1Char('/'), -1)));
        // The last word lies with the bytes: decoding the destination and encoding it again must
        // give E9 in the folder's name and in the file's name. Comparing URLs alone would not show
        // which bytes reach the disk.
        QCOMPARE(FileNameCodec::encode(FileNameCodec::localPath(jobs.first().destination)),
                 QFile::encodeName(tree.root()) + "/d\xe9/caf\xe9.txt");

        QVERIFY(FilePasteboard::pathsText({fileURL}, true).endsWith(QStringLiteral("/caf%E9.txt")));
        QCOMPARE(FilePasteboard::pathsText({fileURL}, false), FileNameCodec::display(file));
    }

    void extractHereNeverReplaces()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("pack/first.txt"), "new first");
        tree.makeFile(QStringLiteral("pack/second.txt"), "new second");
        // The braces matter: with round brackets, QString() in this place would be read as a
        // parameter and the line would declare a function.
        ArchiveService service(QString{});
        // The archive lies in "out" while its sources lie in "pack", so extracting beside the
        // archive cannot run into the originals.
        const QUrl archive = tree.url(QStringLiteral("out/backup.tar"));
        tree.makeDir(QStringLiteral("out"));
        blockingWait(service.create(ArchiveFormat::tar, {tree.url("pack/first.txt"), tree.url("pack/second.txt")}, archive));
        // An empty optional is the success case; the extracted files then stand next to the
        // archive.
        QCOMPARE(blockingWait(FileActions::extractHere(archive, service)), std::optional<QString>());
        QCOMPARE(tree.read(QStringLiteral("out/second.txt")), QByteArray("new second"));

        // The user's own first.txt now differs from the one in the archive, and second.txt is
        // removed so that first.txt is the only name in the way.
        tree.makeFile(QStringLiteral("out/first.txt"), "mine");
        QFile::remove(tree.path(QStringLiteral("out/second.txt")));
        const std::optional<QString> clash = blockingWait(FileActions::extractHere(archive, service));
        QVERIFY(clash);
        // The clash must be reported with the name of the item concerned, so that the user knows
        // which file stands in the way.
        QVERIFY2(clash->startsWith(QStringLiteral("Extract failed: ")) && clash->contains(QStringLiteral("first.txt")),
                 qPrintable(*clash));
        QCOMPARE(tree.read(QStringLiteral("out/first.txt")), QByteArray("mine"));

    }

    // A failed extraction says why: the file is no archive Pelk reads (and which kind it is),
    // or which part of it is damaged. Nothing is left behind.
    void extractSaysWhyItFailed_data()
    {
        // The name picks the archive format and the file's extension; damage is one of "text",
        // "rar", "cut" and "flip", which extractSaysWhyItFailed turns into a broken file; toast is
        // the message without its "Extract failed: " prefix.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("toast");
        // The three text rows hold the same contents under different names, so the differing
        // messages come from the name alone.
        QTest::newRow("text under a ZIP's name")
            << "notes.zip" << "text" << "The file isn’t a ZIP archive Pelk can read (its table of contents is missing).";
        QTest::newRow("text under a tar.gz's name")
            << "notes.tar.gz" << "text" << "The file isn’t a gzip-compressed archive Pelk can read (it doesn’t begin as one).";
        QTest::newRow("text without an archive's name")
            << "notes.txt" << "text" << "The file isn’t an archive Pelk can read (ZIP, tar or tar.gz).";
        QTest::newRow("RAR") << "photos.rar" << "rar" << "Pelk can’t read or write RAR archives, only ZIP, tar and tar.gz archives.";
        // Half of the file is enough to keep the item's name readable, so the message can say
        // which item is damaged and not just that the archive is.
        QTest::newRow("tar cut short") << "backup.tar" << "cut" << "The archive’s item “noise.bin” is damaged (it runs past the archive’s end).";
        QTest::newRow("ZIP with a changed byte")
            << "backup.zip" << "flip" << "The archive’s item “noise.bin” is damaged (its contents don’t match their checksum).";
        QTest::newRow("tar.gz cut short") << "backup.tar.gz" << "cut" << "The archive’s item “noise.bin” is damaged (its compressed data can’t be decoded).";
    }

    void extractSaysWhyItFailed()
    {
        QFETCH(QString, name);
        QFETCH(QString, damage);
        QFETCH(QString, toast);
        TempTree tree;
        ArchiveService service(QString{});
        const QString path = tree.path(QStringLiteral("out/") + name);
        tree.makeDir(QStringLiteral("out"));
        if (damage == QLatin1String("text")) {
            tree.makeFile(QStringLiteral("out/") + name, "Just some notes, no archive at all.\n");
        } else if (damage == QLatin1String("rar")) {
            // RAR's signature holds a NUL: the length comes from the literal, not from a count.
            static const char rar[] = "Rar!\x1a\x07\x00 not really";
            // sizeof counts the terminating zero byte too, hence the minus one: 18 bytes are
            // written. A count that stops at the first NUL would give 6 and lose the rest.
            tree.makeFile(QStringLiteral("out/") + name, QByteArray(rar, sizeof(rar) - 1));
        } else {
            // A file whose bytes deflate can't shrink, so a changed byte lands in its stored data.
            QByteArray noise(4096, Qt::Uninitialized);
            // A fixed seed gives the same noise on each run, so a failure can be repeated. It must
            // not be zero, since shifts and exclusive ors of zero stay zero.
            quint32 x = 2463534242u;
            for (char &c : noise) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                c = char(x);
            }
            const QString source = tree.makeFile(QStringLiteral("src/noise.bin"), noise);
            // The test for ".gz" alone is enough here because the only such name that reaches this
            // branch is backup.tar.gz.
            const ArchiveFormat format = name.endsWith(QLatin1String(".zip")) ? ArchiveFormat::zip
                                         : name.endsWith(QLatin1String(".gz")) ? ArchiveFormat::tarGz
                                                                                : ArchiveFormat::tar;
            blockingWait(service.create(format, {url(source)}, url(path)));
            // The file object lives only in this block. Its destructor flushes and closes the file
            // before extractHere opens the same path below.
            QFile file(path);
            // ReadWrite keeps the existing contents, where WriteOnly alone would empty the
            // archive.
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (damage == QLatin1String("cut")) {
                QVERIFY(file.resize(file.size() / 2));
            } else {
                QByteArray bytes = file.readAll();
                // The noise is stored as it is, so 16 bytes of it, taken from offset 1000, can be
                // found again inside the archive. The byte 8 further on, number 1008 of the
                // contents, is changed; an exclusive or with a value other than zero cannot leave
                // it the same.
                bytes[bytes.indexOf(noise.mid(1000, 16)) + 8] ^= 0x5a;
                // Reading moved the position to the end, so without the seek the changed bytes
                // would be appended. The length is the same, so no old bytes remain behind them.
                QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
            }
        }
        const std::optional<QString> failure = blockingWait(FileActions::extractHere(url(path), service));
        QVERIFY(failure);
        QCOMPARE(*failure, QStringLiteral("Extract failed: ") + toast);
        // Hidden entries are listed too, so a half-written item or a temporary folder would show
        // up beside the archive.
        QCOMPARE(QDir(tree.path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
    }

    void makeAliasBesideTheItem()
    {
        TempTree tree;
        const QString projects = tree.makeDir(QStringLiteral("Projects"));
        const QString file = tree.makeFile(QStringLiteral("a.txt"));
        // A folder gets the word at the end of its name, a file before its extension.
        QCOMPARE(FileActions::aliasLocation(url(projects)), tree.url("Projects alias"));
        QCOMPARE(FileActions::aliasLocation(url(file)), tree.url("a alias.txt"));
        QCOMPARE(blockingWait(FileActions::makeAlias(url(file))), std::optional<QString>());
        QCOMPARE(QFileInfo(tree.path("a alias.txt")).symLinkTarget(), file);
        // Making the same alias again fails, because the name from aliasLocation is used as it
        // stands and no number is tried, unlike in duplicateInPlace.
        const std::optional<QString> again = blockingWait(FileActions::makeAlias(url(file)));
        QVERIFY(again && again->startsWith(QStringLiteral("Pelk tried to make a symbolic link at ") + tree.path("a alias.txt")
                                           + QStringLiteral(". The system reported: ")));
    }

    void copiesIntoAFolderWithoutReplacing()
    {
        TempTree tree;
        tree.makeFile(QStringLiteral("Downloads/b.txt"), "theirs");
        // One name is free and the other taken: a.txt must still arrive although b.txt is refused,
        // and the file already in the folder keeps its contents.
        blockingWait(FileActions::copyInto({url(tree.makeFile("a.txt", "a")), url(tree.makeFile("b.txt", "mine"))},
                                           tree.path(QStringLiteral("Downloads"))));
        QCOMPARE(tree.read(QStringLiteral("Downloads/a.txt")), QByteArray("a"));
        QCOMPARE(tree.read(QStringLiteral("Downloads/b.txt")), QByteArray("theirs"));
    }

    void selectsTheSame()
    {
        TempTree tree;
        for (const char *name : {"a.JPG", "b.jpg", "c.jpeg", "d.png", "e.mp4", ".hidden", "noext"})
            tree.makeFile(QString::fromLatin1(name));
        tree.makeDir(QStringLiteral("sub"));
        const QUrl folder = tree.url();
        // Letter case does not count, so JPG and jpg match, but the extension is compared as text:
        // jpeg is a different one even though it is the same format.
        QCOMPARE(names(SelectSame::sameExtension(folder, tree.url("a.JPG"))), (QSet<QString>{"a.JPG", "b.jpg"}));
        QVERIFY(!SelectSame::sameExtension(folder, tree.url("noext")));
        // By kind all the images belong together, whatever their extension, while the video stays
        // out.
        QCOMPARE(names(SelectSame::sameKind(folder, tree.url("a.JPG"), false)),
                 (QSet<QString>{"a.JPG", "b.jpg", "c.jpeg", "d.png"}));
        QVERIFY(!SelectSame::sameKind(folder, tree.url("sub"), true)); // a folder has no extension: no change
        QCOMPARE(names(SelectSame::byFolderness(folder, true)), QSet<QString>{"sub"});
        // The seven files made above, .hidden and noext among them; the folder is left out.
        QCOMPARE(names(SelectSame::byFolderness(folder, false)).size(), 7); // hidden ones too
        // A folder that cannot be listed gives no result at all instead of an empty set, so the
        // selection can be left as it is.
        QVERIFY(!SelectSame::byFolderness(tree.url("missing"), false));
    }

    void gitCommandLines()
    {
        TempTree tree;
        // An empty .git folder is enough to mark the repository's root. The record below holds a
        // single command, so the recording git was not asked for the root.
        tree.makeDir(QStringLiteral("r/.git"));
        const QString a = tree.makeFile(QStringLiteral("r/src/a.txt"));
        // The folder name "r" occurs twice in this path. Counting from the nearer one would give
        // x.txt, while the right answer is old/r/x.txt.
        const QString x = tree.makeFile(QStringLiteral("r/old/r/x.txt"));
        GitService git(fakeGit(tree));
        const QString root = tree.path(QStringLiteral("r"));
        blockingWait(GitFileActions::stashFiles(git, {url(a)}));
        // The first line is the working folder, the root, so the path after "--" is relative to
        // it. Literal pathspecs keep a name with characters such as "*" from matching other files.
        QCOMPARE(QString::fromUtf8(tree.read(QStringLiteral("record.txt"))),
                 root + QStringLiteral("\n--literal-pathspecs\nstash\npush\n--\nsrc/a.txt\n"));
        // Two selected: both go in one stash.
        QFile::remove(tree.path(QStringLiteral("record.txt")));
        blockingWait(GitFileActions::stashFiles(git, {url(a), url(x)}));
        QCOMPARE(QString::fromUtf8(tree.read(QStringLiteral("record.txt"))),
                 root + QStringLiteral("\n--literal-pathspecs\nstash\npush\n--\nsrc/a.txt\nold/r/x.txt\n"));
        QCOMPARE(GitFileActions::relativePath(url(root), url(x)), QStringLiteral("old/r/x.txt"));
        // The root has no path below itself, so it comes back as its full path and not as an empty
        // string.
        QCOMPARE(GitFileActions::relativePath(url(root), url(root)), root);

        QFile::remove(tree.path(QStringLiteral("record.txt")));
        const QString b = tree.makeFile(QStringLiteral("r/src/b.txt"));
        blockingWait(GitFileActions::stage(git, {url(b), url(a), url(x)}));
        // Staging passes full paths, unlike stashing, and keeps the order of the selection. The
        // empty last element comes from the line break that ends the record.
        QCOMPARE(QString::fromUtf8(tree.read(QStringLiteral("record.txt"))).split(QLatin1Char('\n')),
                 (QStringList{root, "--literal-pathspecs", "add", "--", b, a, x, ""}));
        QCOMPARE(GitFileActions::discardInformative({url(a)}), QStringLiteral("Local edits to \"a.txt\" will be lost."));
        QCOMPARE(GitFileActions::discardInformative({url(a), url(b)}), QStringLiteral("Local edits to 2 files will be lost."));

        // Outside any repository nothing runs.
        QFile::remove(tree.path(QStringLiteral("record.txt")));
        blockingWait(GitFileActions::stashFiles(git, {url(tree.makeFile(QStringLiteral("loose.txt")))}));
        // The script would have created the record on any run, so its absence shows that git was
        // not started.
        QVERIFY(!tree.exists(QStringLiteral("record.txt")));
    }

    void branchNameOfAFileUsesItsFolder()
    {
        TempTree tree;
        const QString repo = tree.makeDir(QStringLiteral("repo"));
        // The branch is named outright so that the user's default does not matter, and the commit
        // brings its own name and address for machines where none is set. If either command fails,
        // the test is skipped and not counted as a failure.
        if (PelkTest::runTool(QStringLiteral("git"), {"init", "-q", "-b", "trunk", repo}) != 0
            || PelkTest::runTool(QStringLiteral("git"), {"-C", repo, "-c", "user.name=T", "-c", "user.email=t@example.com",
                                                         "commit", "-q", "--allow-empty", "-m", "start"}) != 0)
            QSKIP("git could not make a repository here");
        const QString file = tree.makeFile(QStringLiteral("repo/sub/file.txt"));
        GitService git;
        QCOMPARE(blockingWait(GitFileActions::branchName(git, url(file), false)), std::optional<QString>(QStringLiteral("trunk")));
        // This file lies beside the repository, not in it, so there is no branch to name.
        QCOMPARE(blockingWait(GitFileActions::branchName(git, url(tree.makeFile("loose.txt")), false)), std::optional<QString>());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated code is included below, after the
// full class definition.
PELK_TEST_CLASS(FileActionsTest)
#include "FileActionsTest.moc"
