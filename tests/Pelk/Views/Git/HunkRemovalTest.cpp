// After staging, unstaging or discarding one hunk, the diff sheet tells the file's new diff
// from the one on screen instead of reading it from git. Each row builds a real repository,
// acts on one hunk, and compares the sheet's text whole (headers, blob ids, numbers, headings,
// lines) with what git prints when asked afresh; then a second action on a hunk whose numbers
// moved must apply the same patch git's own diff gives. Where the outcome can't be told (a line
// ending in a carriage return, no final line feed in the hunk, a heading rule of the file's
// own, a warning from git apply) the sheet reads the diff again: the row says which.
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include "Git/GitService.h"
#include "Git/HunkRemoval.h"
#include "Git/UnifiedDiff.h"
#include "Platform/BlockingWait.h"
#include "Views/Git/DiffRowsModel.h"
#include "Views/Git/DiffView.h"

#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// 40 numbered lines with three changes far apart: line 5 becomes two lines, line 20 goes,
// line 35 changes.
QByteArray farBase(const QByteArray &eol = "\n")
{
    return numbered(1, 40, eol);
}
QByteArray farWork(const QByteArray &eol = "\n")
{
    return numbered(1, 4, eol) + "new 5a" + eol + "new 5b" + eol + numbered(6, 19, eol) + numbered(21, 34, eol) + "new 35" + eol
        + numbered(36, 40, eol);
}

// Changes just far enough apart for hunks of their own whose context lines nearly meet.
QByteArray adjacentWork()
{
    return numbered(1, 9) + "new 10a\nnew 10b\n" + numbered(11, 17) + "new 18\n" + numbered(19, 25) + numbered(27, 40);
}

// Lines of code whose headings git finds by its default rule: only the labels begin a line.
QByteArray labelled(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}
QList<QByteArray> bodies(int from, int to)
{
    QList<QByteArray> lines;
    for (int i = from; i <= to; ++i)
        lines << "\tbody " + QByteArray::number(i);
    return lines;
}

QString successOf(HunkAction action)
{
    switch (action) {
    case HunkAction::stage:
        return QStringLiteral("Hunk staged.");
    case HunkAction::unstage:
        return QStringLiteral("Hunk unstaged.");
    case HunkAction::discard:
        break;
    }
    return QStringLiteral("Hunk discarded from working tree.");
}

// The plan for the first hunk of a file with two: line 2 and line 11 of 12 changed.
std::optional<HunkRemoval> firstOfTwoHunks(HunkAction action)
{
    const QByteArray diff = "diff --git a/f b/f\nindex 1111111..2222222 100644\n--- a/f\n+++ b/f\n"
                            "@@ -1,3 +1,3 @@\n line 1\n-line 2\n+new 2\n line 3\n"
                            "@@ -10,3 +10,3 @@\n line 10\n-line 11\n+new 11\n line 12\n";
    return HunkRemoval::plan(diff, diff.indexOf("@@"), action);
}

void act(DiffView &view, const DiffHunk &hunk, HunkAction action)
{
    if (action == HunkAction::discard)
        blockingWait(view.discardHunk(hunk));
    else
        blockingWait(view.stageHunk(hunk, action == HunkAction::unstage));
}

} // namespace

class HunkRemovalTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toldAsGitPrintsIt_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("index"); // empty: as committed (for unstaging: as the work tree)
        QTest::addColumn<QByteArray>("work");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("hunk");
        QTest::addColumn<int>("second"); // the hunk acted on next in the new list; -1: none
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<bool>("told");

        const auto row = [](const char *name, const QByteArray &base, const QByteArray &index, const QByteArray &work,
                            HunkAction action, int hunk, int second, bool told, const QStringList &settings = {},
                            const QByteArray &attributes = {}) {
            QTest::newRow(name) << base << index << work << int(action) << hunk << second << settings << attributes << told;
        };
        const QByteArray base = farBase();
        const QByteArray work = farWork();
        row("stage first", base, {}, work, HunkAction::stage, 0, 1, true);
        row("stage middle", base, {}, work, HunkAction::stage, 1, 1, true);
        row("stage last", base, {}, work, HunkAction::stage, 2, 0, true);
        row("unstage first", base, {}, work, HunkAction::unstage, 0, 1, true);
        row("unstage middle", base, {}, work, HunkAction::unstage, 1, 1, true);
        row("unstage last", base, {}, work, HunkAction::unstage, 2, 0, true);
        row("discard first", base, {}, work, HunkAction::discard, 0, 1, true);
        row("discard middle", base, {}, work, HunkAction::discard, 1, 1, true);
        row("discard last", base, {}, work, HunkAction::discard, 2, 0, true);
        // The index's new blob id is found from its blob before: in either object format, at
        // the user's own abbreviation.
        const QStringList sha256{"core.repositoryformatversion=1", "extensions.objectformat=sha256"};
        row("stage, SHA-256 objects", base, {}, work, HunkAction::stage, 1, 1, true, sha256);
        row("unstage, SHA-256 objects", base, {}, work, HunkAction::unstage, 0, 1, true, sha256);
        row("stage under core.abbrev=12", base, {}, work, HunkAction::stage, 0, 1, true, {"core.abbrev=12"});
        // A file of some megabytes: its new id is worked out while git applies, the staged bytes
        // made and hashed beside the check of the work tree's.
        const QByteArray large = numbered(1, 100000);
        QByteArray largeWork = large;
        largeWork.replace("line 5\n", "new 5\n").replace("line 99995\n", "new 99995\n");
        row("stage in a file past a megabyte", large, {}, largeWork, HunkAction::stage, 0, 0, true);
        row("unstage in a file past a megabyte", large, {}, largeWork, HunkAction::unstage, 1, 0, true);
        row("stage past a megabyte, SHA-256 objects", large, {}, largeWork, HunkAction::stage, 0, 0, true, sha256);
        row("stage the only hunk", base, {}, numbered(1, 39) + "new 40\n", HunkAction::stage, 0, -1, true);
        // The index holds a change of its own, before the work tree's.
        const QByteArray indexed = "new 1\n" + numbered(2, 40);
        row("stage with the index changed", base, indexed, "new 1\n" + work.mid(7), HunkAction::stage, 0, 0, true);
        row("discard with the index changed", base, indexed, "new 1\n" + work.mid(7), HunkAction::discard, 1, 0, true);
        row("stage adjacent", base, {}, adjacentWork(), HunkAction::stage, 1, 1, true);
        row("unstage adjacent", base, {}, adjacentWork(), HunkAction::unstage, 0, 1, true);
        row("discard adjacent", base, {}, adjacentWork(), HunkAction::discard, 1, 0, true);
        const QByteArray added = numbered(1, 10) + "added a\nadded b\nadded c\n" + numbered(11, 29) + "new 30\n" + numbered(31, 40);
        const QByteArray removed = numbered(1, 9) + numbered(13, 29) + "new 30\n" + numbered(31, 40);
        row("stage an addition", base, {}, added, HunkAction::stage, 0, 0, true);
        row("unstage an addition", base, {}, added, HunkAction::unstage, 0, 0, true);
        row("stage a removal", base, {}, removed, HunkAction::stage, 0, 0, true);
        row("discard a removal", base, {}, removed, HunkAction::discard, 0, 0, true);
        // The user's shape settings don't reach the sheet's diff.
        row("stage under diff.context=0", base, {}, work, HunkAction::stage, 0, 1, true,
            {"diff.context=0", "diff.noprefix=true", "diff.interHunkContext=10", "diff.algorithm=histogram"});
        // A hunk without context lines (the whole file changed) is read again.
        row("stage a hunk without context", "one\n", {}, "two\n", HunkAction::stage, 0, -1, false);
        // No line feed at the end: moving the last hunk is told, taking it is read again.
        const QByteArray open = numbered(1, 39) + "line 40";
        const QByteArray openWork = numbered(1, 4) + "new 5\n" + numbered(6, 39) + "new 40";
        row("stage before a last line without line feed", open, {}, openWork, HunkAction::stage, 0, 0, true);
        row("unstage before a last line without line feed", open, {}, openWork, HunkAction::unstage, 0, 0, true);
        row("stage a last line without line feed", open, {}, openWork, HunkAction::stage, 1, 0, false);
        row("discard a last line without line feed", open, {}, openWork, HunkAction::discard, 1, 0, false);
        // Lines ending in a carriage return are read again; converted ones are told when staged.
        row("stage crlf lines", farBase("\r\n"), {}, farWork("\r\n"), HunkAction::stage, 0, 1, false);
        row("discard crlf lines", farBase("\r\n"), {}, farWork("\r\n"), HunkAction::discard, 1, 0, false);
        row("stage under core.autocrlf", farBase("\r\n"), {}, farWork("\r\n"), HunkAction::stage, 0, 1, true,
            {"core.autocrlf=true"});
        // A discard writes the work tree through the conversion: the bytes git wrote are not the
        // bytes it compares, so the diff is read again.
        row("discard under core.autocrlf", farBase("\r\n"), {}, farWork("\r\n"), HunkAction::discard, 1, 0, false,
            {"core.autocrlf=true"});
        // Headings: staging a hunk that adds a label changes the next hunk's heading when no
        // other label lies between them.
        const QList<QByteArray> code = QList<QByteArray>{"func_a:"} + bodies(2, 30);
        QList<QByteArray> labelAdded = code;
        labelAdded.insert(8, "func_b:");
        labelAdded[19] = "\tchanged 19";
        row("stage a hunk whose label heads the next", labelled(code), {}, labelled(labelAdded), HunkAction::stage, 0, 0, false);
        row("discard a hunk whose label heads the next", labelled(code), {}, labelled(labelAdded), HunkAction::discard, 0, 0,
            true);
        QList<QByteArray> between = code;
        between[14] = "func_c:";
        QList<QByteArray> betweenWork = labelAdded;
        betweenWork[15] = "func_c:";
        row("stage a hunk with a label before the next's", labelled(between), {}, labelled(betweenWork), HunkAction::stage,
            0, 0, true);
        row("stage under a diff driver", labelled(between), {}, labelled(betweenWork), HunkAction::stage, 0, 0, false, {},
            "*.txt diff=cpp\n");
        row("stage under diff.default settings", labelled(between), {}, labelled(betweenWork), HunkAction::stage, 0, 0,
            false, {"diff.default.xfuncname=^func_c"});
        // git warns about (or fixes) whitespace: what it did is read back.
        const QByteArray blank = numbered(1, 4) + "new 5 \n" + numbered(6, 34) + "new 35\n" + numbered(36, 40);
        row("stage a trailing blank", base, {}, blank, HunkAction::stage, 0, 0, false);
        // (The blank stays in the work tree: its line is a hunk of its own now, before the moved one.)
        row("stage a trailing blank, fixed", base, {}, blank, HunkAction::stage, 0, 1, false, {"apply.whitespace=fix"});
    }

    void toldAsGitPrintsIt()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, index);
        QFETCH(QByteArray, work);
        QFETCH(int, action);
        QFETCH(int, hunk);
        QFETCH(int, second);
        QFETCH(QStringList, settings);
        QFETCH(QByteArray, attributes);
        QFETCH(bool, told);
        const auto kind = HunkAction(action);
        const bool staged = kind == HunkAction::unstage;

        TestGitConfig config;
        TempTree tree;
        const GitRepo repo(tree.path(QStringLiteral("repo")));
        for (const QString &setting : settings)
            repo.git({"config", setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
        if (!attributes.isEmpty())
            repo.write(QStringLiteral(".gitattributes"), attributes);
        repo.write(QStringLiteral("f.txt"), base);
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        if (staged) {
            repo.write(QStringLiteral("f.txt"), work);
            repo.git({"add", "f.txt"});
        } else {
            if (!index.isEmpty()) {
                repo.write(QStringLiteral("f.txt"), index);
                repo.git({"add", "f.txt"});
            }
            repo.write(QStringLiteral("f.txt"), work);
        }

        const QUrl root = repo.url();
        const QUrl file = repo.url(QStringLiteral("f.txt"));
        GitService &git = GitService::shared();
        DiffView view(root, file, staged);
        blockingWait(view.load());
        QVERIFY(!view.error());
        const QList<DiffHunk> hunks = extractHunks(view.raw());
        QVERIFY2(hunk < hunks.size(), view.raw().constData());

        act(view, hunks.at(hunk), kind);
        QCOMPARE(view.hunkBanner(), std::optional<QString>(successOf(kind)));
        QCOMPARE(view.lastHunkActionTold(), told);
        const QByteArray fresh = blockingWait(git.diffBytes(file, staged, root));
        QCOMPARE(view.raw(), fresh);
        // The rows are the told text's own lines (parsed while git applied, before the new id).
        QCOMPARE(view.rows()->lines(), parseDiff(view.raw()));
        QCOMPARE(view.isLoading(), false);
        if (second < 0)
            return;

        // The moved hunk's patch is git's own, and applies.
        const QList<DiffHunk> now = extractHunks(view.raw());
        const QList<DiffHunk> gits = extractHunks(fresh);
        QVERIFY(second < now.size());
        QCOMPARE(hunkPatch(now.at(second)), hunkPatch(gits.at(second)));
        act(view, now.at(second), kind);
        QCOMPARE(view.hunkBanner(), std::optional<QString>(successOf(kind)));
        QCOMPARE(view.raw(), blockingWait(git.diffBytes(file, staged, root)));
    }

    // The heading rule's settings are kept with the configuration's other names between runs:
    // one made after a told action, in the repository's or the user's file, is seen at the next.
    void headingSettingMadeBetweenActions_data()
    {
        QTest::addColumn<bool>("user");
        QTest::newRow("repository") << false;
        QTest::newRow("user") << true;
    }

    void headingSettingMadeBetweenActions()
    {
        QFETCH(bool, user);
        TestGitConfig config;
        TempTree tree;
        const GitRepo repo(tree.path(QStringLiteral("repo")));
        QList<QByteArray> base = QList<QByteArray>{"func_a:"} + bodies(2, 30);
        base[14] = "func_c:";
        QList<QByteArray> work = base;
        work.insert(8, "func_b:");
        work[20] = "\tchanged 19";
        repo.write(QStringLiteral("f.txt"), labelled(base));
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "-m", "base"});
        repo.write(QStringLiteral("f.txt"), labelled(work));
        const QUrl root = repo.url();
        const QUrl file = repo.url(QStringLiteral("f.txt"));
        GitService &git = GitService::shared();
        DiffView view(root, file, false);

        for (const bool ruleSet : {false, true}) {
            if (ruleSet) {
                repo.git({"reset", "-q"});
                if (user)
                    config.set(QStringLiteral("diff.default.xfuncname"), QStringLiteral("^func_c"));
                else
                    repo.git({"config", "diff.default.xfuncname", "^func_c"});
            }
            blockingWait(view.load());
            QVERIFY(!view.error());
            const QList<DiffHunk> hunks = extractHunks(view.raw());
            QCOMPARE(hunks.size(), 2);
            act(view, hunks.first(), HunkAction::stage);
            QCOMPARE(view.hunkBanner(), std::optional<QString>(successOf(HunkAction::stage)));
            QCOMPARE(view.lastHunkActionTold(), !ruleSet);
            QCOMPARE(view.raw(), blockingWait(git.diffBytes(file, false, root)));
        }
    }

    // The index's blob after a hunk action comes from its blob before, with the hunk's lines
    // where its numbers say; anything else leaves the id to git.
    void changedContent_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("told");
        QTest::addColumn<QByteArray>("after");
        const QByteArray lines = numbered(1, 12);
        QByteArray staged = lines;
        staged.replace("line 2\n", "new 2\n");
        QTest::newRow("stage") << int(HunkAction::stage) << lines << true << staged;
        QTest::newRow("unstage") << int(HunkAction::unstage) << staged << true << lines;
        QTest::newRow("stage, no line feed at the end") << int(HunkAction::stage) << lines + "tail" << true << staged + "tail";
        QTest::newRow("stage, a line not as the hunk says") << int(HunkAction::stage) << staged << false << QByteArray();
        QTest::newRow("unstage, a line not as the hunk says") << int(HunkAction::unstage) << lines << false << QByteArray();
        QTest::newRow("stage, a line moved") << int(HunkAction::stage) << "extra\n" + lines << false << QByteArray();
        QTest::newRow("stage, too few lines") << int(HunkAction::stage) << numbered(1, 2) << false << QByteArray();
        QTest::newRow("discard: the work tree's bytes are git's to read") << int(HunkAction::discard) << staged << false
                                                                          << QByteArray();
    }

    void changedContent()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, before);
        QFETCH(bool, told);
        QFETCH(QByteArray, after);
        const std::optional<HunkRemoval> removal = firstOfTwoHunks(HunkAction(action));
        QVERIFY(removal);
        const std::optional<QByteArray> found = removal->changedContent(before);
        QCOMPARE(found.has_value(), told);
        if (told)
            QCOMPARE(*found, after);
    }

    // Staging: the index's new blob is also the work tree with every other hunk undone.
    void stagedFromWorkTree_data()
    {
        QTest::addColumn<QByteArray>("workTree");
        QTest::addColumn<bool>("told");
        QTest::addColumn<QByteArray>("staged");
        QByteArray work = numbered(1, 12);
        work.replace("line 2\n", "new 2\n").replace("line 11\n", "new 11\n");
        QByteArray staged = numbered(1, 12);
        staged.replace("line 2\n", "new 2\n");
        QTest::newRow("as diffed") << work << true << staged;
        QTest::newRow("with lines after the last hunk") << work + "more\n" << true << staged + "more\n";
        QByteArray otherHunkChanged = work;
        otherHunkChanged.replace("new 11\n", "newer 11\n");
        QTest::newRow("another hunk's line not as diffed") << otherHunkChanged << false << QByteArray();
        QTest::newRow("lines missing") << numbered(1, 5) << false << QByteArray();
    }

    void stagedFromWorkTree()
    {
        QFETCH(QByteArray, workTree);
        QFETCH(bool, told);
        QFETCH(QByteArray, staged);
        const std::optional<HunkRemoval> removal = firstOfTwoHunks(HunkAction::stage);
        QVERIFY(removal);
        const std::optional<QByteArray> found = removal->stagedFromWorkTree(workTree);
        QCOMPARE(found.has_value(), told);
        if (told)
            QCOMPARE(*found, staged);
        // Its id, hashed without making it, is the made file's.
        for (const bool sha256 : {false, true}) {
            const std::optional<QByteArray> id = removal->stagedIdFromWorkTree(workTree, sha256);
            QCOMPARE(id.has_value(), told);
            if (told)
                QCOMPARE(*id, HunkRemoval::blobId(staged, sha256));
        }
    }

    void blobIds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sha256");
        QTest::addColumn<QByteArray>("id");
        // As `git hash-object` gives them (the empty blob's ids are git's well-known ones).
        QTest::newRow("empty, SHA-1") << QByteArray() << false << QByteArray("e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
        QTest::newRow("empty, SHA-256") << QByteArray() << true
                                        << QByteArray("473a0f4c3be8a93681a267e3b1e9a7dcda1185436fe141f7749120a303721813");
        QTest::newRow("a line, SHA-1") << QByteArray("hi\n") << false << QByteArray("45b983be36b73c0788dc9cbcb76cbb80fc7bb057");
    }

    void blobIds()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sha256);
        QFETCH(QByteArray, id);
        QCOMPARE(HunkRemoval::blobId(content, sha256), id);
    }

    // The heading rule the sheet follows is git's default one (xdiff's): a line that begins like
    // an identifier, at most 80 bytes, without the white space that ends it.
    void defaultHeadings_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isHeading");
        QTest::addColumn<QByteArray>("heading");
        QTest::newRow("identifier") << QByteArray("int main(void)") << true << QByteArray("int main(void)");
        QTest::newRow("underscore") << QByteArray("_start:") << true << QByteArray("_start:");
        QTest::newRow("dollar") << QByteArray("$x = 1;  \t") << true << QByteArray("$x = 1;");
        QTest::newRow("indented") << QByteArray("\tint x;") << false << QByteArray();
        QTest::newRow("digit") << QByteArray("1st") << false << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray();
        QTest::newRow("not ASCII") << QByteArray("\xc3\xa9t\xc3\xa9") << false << QByteArray();
        QTest::newRow("long") << QByteArray("f" + QByteArray(100, 'x')) << true << QByteArray("f" + QByteArray(79, 'x'));
        QTest::newRow("long, blank at the cut") << QByteArray("f" + QByteArray(77, 'x') + "  yy") << true
                                                << QByteArray("f" + QByteArray(77, 'x'));
    }

    void defaultHeadings()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isHeading);
        QFETCH(QByteArray, heading);
        const std::optional<QByteArray> found = HunkRemoval::defaultHeading(line);
        QCOMPARE(found.has_value(), isHeading);
        if (found)
            QCOMPARE(*found, heading);
    }
};

PELK_TEST_CLASS(HunkRemovalTest)
#include "HunkRemovalTest.moc"
