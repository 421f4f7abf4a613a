/*
 * Checks BulkRenameEngine in its two stages: makePlan turns a list of URLs and a recipe into
 * target names with a status each, and commit carries a plan out on disk. Planning runs with a
 * clock held at kPlanTime. Tests that commit several items put different contents in each file, so
 * that reading a name back tells which item ended there. Swaps go through temporary names, and
 * leftovers shows whether one stayed behind. FailingMover replaces the engine's rename call to
 * break a commit at a chosen step.
 */
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/FileOps.h"
#include "Platform/FileSystemError.h"
#include "Rename/BulkRenameEngine.h"

#include <QDir>
#include <QTest>
#include <QTimeZone>

using namespace Pelk;
using namespace Pelk::RenameSteps;

// Qt Test keeps column values in QVariant, so both types must be declared as metatypes, at global
// scope, before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Pelk::RenameRecipe)
Q_DECLARE_METATYPE(Pelk::RenameStatus)

namespace {

const QDateTime kPlanTime(QDate(2024, 3, 9), QTime(14, 5, 7), QTimeZone::utc());

// The clock returns kPlanTime on each call. The empty first argument is the place where
// FailingMover goes; left empty, commit still renames on disk.
BulkRenameEngine fixedClockEngine()
{
    return BulkRenameEngine({}, [] { return kPlanTime; });
}

QStringList targetNames(const RenamePlan &plan)
{
    QStringList names;
    for (const RenamePlanEntry &entry : plan.entries)
        names << entry.target.fileName();
    return names;
}

// Hidden and system entries are asked for too, because QDir leaves them out by default and a
// leftover among them would go unnoticed.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({BulkRenameEngine::temporaryPrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

QList<QUrl> urlsOf(const PelkTest::TempTree &tree, const QStringList &names)
{
    QList<QUrl> out;
    for (const QString &name : names)
        out << tree.url(name);
    return out;
}

// A real no-replace rename that fails on chosen calls (counted from 1), as a full disk or a
// vanished folder would.
struct FailingMover
{
    QList<int> failOn;
    // Shared, because the call operator is const and copies of the mover must go on with one
    // count; with a plain int each copy would keep its own.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    void operator()(const QString &from, const QString &to) const
    {
        // Failing calls are counted as well. The throw comes before the rename, so the item is
        // still under its old name.
        if (failOn.contains(++*calls))
            throw FileSystemError(EIO, from, FileSystemError::Operation::Move);
        FileOps::renameNoReplace(from, to);
    }
};

} // namespace

class BulkRenameEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Only the last dot can begin an extension, and not when it is the first or last character.
    // The extension keeps its dot, so base and extension joined give the whole name again.
    void splittingNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("extension");
        QTest::newRow("last dot") << "report.final.pdf" << "report.final" << ".pdf";
        QTest::newRow("leading dot") << ".bashrc" << ".bashrc" << "";
        QTest::newRow("trailing dot") << "notes." << "notes." << "";
        QTest::newRow("no dot") << "Makefile" << "Makefile" << "";
    }
    void splittingNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(QString, extension);
        QCOMPARE(BulkRenameEngine::splitBasenameAndExtension(name), std::make_pair(base, extension));
    }

    // One expected name for each input, in the same order. The steps work on the base name and the
    // extension is put back as it was: x y.TXT in sentence case becomes X y.TXT.
    void plannedNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<RenameRecipe>("recipe");
        QTest::addColumn<QStringList>("targets");
        const QStringList abc{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
        // The fields are the first number, the digits to pad to, the separator and the position.
        // The second item gets 1 + 1 = 2, padded to 002.
        QTest::newRow("numbering padded") << abc << RenameRecipe{{Numbering{1, 3, QStringLiteral(" "), RenamePosition::Prefix}}}
                                          << QStringList{"001 a.txt", "002 b.txt", "003 c.txt"};
        QTest::newRow("numbering padding 1") << abc << RenameRecipe{{Numbering{1, 1, QStringLiteral(" "), RenamePosition::Prefix}}}
                                             << QStringList{"1 a.txt", "2 b.txt", "3 c.txt"};
        QTest::newRow("numbering suffix") << abc << RenameRecipe{{Numbering{9, 2, QStringLiteral("_"), RenamePosition::Suffix}}}
                                          << QStringList{"a_09.txt", "b_10.txt", "c_11.txt"};
        QTest::newRow("suffix keeps extension") << QStringList{"photo.jpg", ".bashrc", "Makefile"}
                                                << RenameRecipe{{Suffix{QStringLiteral("-x")}}}
                                                << QStringList{"photo-x.jpg", ".bashrc-x", "Makefile-x"};
        // The last two fields say whether the search text is a regular expression and whether case
        // is ignored. Each occurrence is replaced, so three spellings of draft give v2 three
        // times.
        QTest::newRow("plain replace any case") << QStringList{"Draft DRAFT draft.md"}
                                                << RenameRecipe{{Replace{QStringLiteral("draft"), QStringLiteral("v2"), false, true}}}
                                                << QStringList{"v2 v2 v2.md"};
        // Group 1 is 2024 and group 2 is 0042, so $2-$1 gives 0042-2024. The escaped dollar sign
        // stands for itself and leaves the text $1.
        QTest::newRow("regex with groups") << QStringList{"IMG_2024_0042.jpg"}
                                           << RenameRecipe{{Replace{QStringLiteral("IMG_(\\d+)_(\\d+)"), QStringLiteral("$2-$1 \\$1"), true, false}}}
                                           << QStringList{"0042-2024 $1.jpg"};
        // A lone opening parenthesis does not compile as a pattern; the step then leaves the name
        // alone, though the name contains that character.
        QTest::newRow("bad regex changes nothing") << QStringList{"a(b.txt"}
                                                   << RenameRecipe{{Replace{QStringLiteral("("), QStringLiteral("x"), true, false}}}
                                                   << QStringList{"a(b.txt"};
        // Leading spaces are passed over to find the first letter, and the letters after it are
        // lowered.
        QTest::newRow("cases") << QStringList{"hello wORLD.txt", "  mIXed case.txt", "x y.TXT"}
                               << RenameRecipe{{CaseChange{RenameCase::Sentence}}}
                               << QStringList{"Hello world.txt", "  Mixed case.txt", "X y.TXT"};
        QTest::newRow("title") << QStringList{"the qUICK\tfox.txt"} << RenameRecipe{{CaseChange{RenameCase::Title}}}
                               << QStringList{"The Quick\tFox.txt"};
        // Two spaces give two underscores, since a run is not joined into one. The no-break space
        // U+00A0 counts as whitespace too.
        QTest::newRow("whitespace each replaced") << QStringList{QString::fromUtf8("a  b\tc\u00a0d.txt")}
                                                  << RenameRecipe{{ReplaceWhitespace{QStringLiteral("_")}}}
                                                  << QStringList{"a__b_c_d.txt"};
        QTest::newRow("whitespace removed") << QStringList{"a b\tc.txt"} << RenameRecipe{{RemoveWhitespace{}}}
                                            << QStringList{"abc.txt"};
        // The e and its combining accent U+0301 count as one character, so a length of 2 keeps
        // three code units here. A cut by code units would lose the accent.
        QTest::newRow("truncate by characters") << QStringList{QString::fromUtf8("he\u0301llo.txt"), "abc.txt"}
                                                << RenameRecipe{{Truncate{2}}}
                                                << QStringList{QString::fromUtf8("he\u0301.txt"), "ab.txt"};
        // A negative length leaves the name whole, unlike 0, which empties the base name.
        QTest::newRow("negative truncate") << QStringList{"abc.txt"} << RenameRecipe{{Truncate{-1}}} << QStringList{"abc.txt"};
        // The clock's 14:05 UTC is expected as 06.05, so this row relies on a local time zone
        // eight hours behind UTC on that date. The quoted word is literal text.
        QTest::newRow("date of the plan") << QStringList{"a.txt", "b.txt"}
                                          << RenameRecipe{{DateInsert{QStringLiteral("yyyy-MM-dd 'at' HH.mm EEE"), RenameDateSource::Now,
                                                                      RenamePosition::Suffix, QStringLiteral(" ")}}}
                                          << QStringList{"a 2024-03-09 at 06.05 Sat.txt", "b 2024-03-09 at 06.05 Sat.txt"};
    }
    void plannedNames()
    {
        QFETCH(QStringList, names);
        QFETCH(RenameRecipe, recipe);
        QFETCH(QStringList, targets);
        PelkTest::TempTree tree;
        QList<QUrl> urls;
        for (const QString &name : names)
            urls << QUrl::fromLocalFile(tree.path(name));
        QCOMPARE(targetNames(fixedClockEngine().makePlan(urls, recipe)), targets);
    }

    // None of these files is created, so no status here can stem from a file found on disk; the
    // names in the list decide.
    void statusesAndCollisions()
    {
        PelkTest::TempTree tree;
        const auto engine = fixedClockEngine();
        const QList<QUrl> abc = urlsOf(tree, {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")});

        RenamePlan plan = engine.makePlan(abc, {});
        QVERIFY(plan.actionable().isEmpty());
        QVERIFY(!plan.hasErrors());
        QCOMPARE(plan.entries[0].status, RenameStatus::noop());

        // Two items to one name both collide; the third still goes ahead.
        plan = engine.makePlan(abc, RenameRecipe{{Replace{QStringLiteral("[ab]"), QStringLiteral("x"), true, false}}});
        QCOMPARE(plan.entries[0].status, RenameStatus::collision());
        QCOMPARE(plan.entries[1].status, RenameStatus::collision());
        QCOMPARE(plan.entries[2].status, RenameStatus::noop());
        QVERIFY(plan.hasErrors());

        // Onto the unchanged name of another item of the list.
        plan = engine.makePlan(urlsOf(tree, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}),
                               RenameRecipe{{Replace{QStringLiteral("a"), QStringLiteral("b"), false, false}}});
        // a.txt becomes b.txt, while the second item has no a to replace and so still holds that
        // name.
        QCOMPARE(plan.entries[0].status, RenameStatus::collision());

        // Truncation empties the base and numbering makes it 1, giving 1.txt. Emptiness must
        // therefore be judged after the last step, not between steps.
        plan = engine.makePlan(abc, RenameRecipe{{Truncate{0}, Numbering{1, 0, {}, RenamePosition::Prefix}}});
        QCOMPARE(plan.entries[0].status, RenameStatus::ok()); // numbering after the truncation refills it
        // An invalid item still uses up its number.
        plan = engine.makePlan(urlsOf(tree, {QStringLiteral("slash"), QStringLiteral("a.txt")}),
                               RenameRecipe{{Replace{QStringLiteral("slash"), QStringLiteral("x/y"), false, false},
                                             Numbering{1, 0, QStringLiteral("-"), RenamePosition::Suffix}}});
        QCOMPARE(plan.entries[0].status, RenameStatus::invalid(QStringLiteral("Contains '/'")));
        QCOMPARE(plan.entries[1].target.fileName(), QStringLiteral("a-2.txt"));
        plan = engine.makePlan(urlsOf(tree, {QStringLiteral("a.txt"), QStringLiteral("slash"), QStringLiteral("dots")}),
                               RenameRecipe{{Replace{QStringLiteral("^a$"), QString(), true, false},
                                             Replace{QStringLiteral("slash"), QStringLiteral("x/y"), false, false},
                                             Replace{QStringLiteral("dots"), QStringLiteral(".."), false, false}}});
        // The target would be .txt, which is refused because nothing stands before the extension.
        // The pattern ^a$ matches since the step sees a and not a.txt.
        QCOMPARE(plan.entries[0].status, RenameStatus::invalid(QStringLiteral("Empty basename")));
        QCOMPARE(plan.entries[1].status, RenameStatus::invalid(QStringLiteral("Contains '/'")));
        QCOMPARE(plan.entries[2].status, RenameStatus::invalid(QStringLiteral("Reserved name")));
    }

    // A name the file system cannot hold is blocked in the plan with its reason: its length
    // counts bytes on disk (NAME_MAX, 255), not characters.
    void namesTheFileSystemCannotHold_data()
    {
        QTest::addColumn<QString>("base"); // the new base name of "a.txt"
        QTest::addColumn<RenameStatus>("status");
        const RenameStatus tooLong = RenameStatus::invalid(QStringLiteral("Longer than 255 bytes"));
        QTest::newRow("255 bytes") << QString(251, u'x') << RenameStatus::ok();
        QTest::newRow("256 bytes") << QString(252, u'x') << tooLong;
        QTest::newRow("300 bytes") << QString(296, u'x') << tooLong;
        // U+00E9 takes two bytes in UTF-8: 125 of them and one x make 251, and .txt brings that to
        // 255. With 126 it is 252 + 4 = 256.
        QTest::newRow("two-byte letters, 255 bytes") << QString(125, u'\u00E9') + u'x' << RenameStatus::ok();
        QTest::newRow("two-byte letters, 256 bytes in 130 characters") << QString(126, u'\u00E9') << tooLong;
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
        QTest::newRow("emoji, 252 bytes") << emoji.repeated(62) << RenameStatus::ok();
        QTest::newRow("emoji, 256 bytes in 67 characters") << emoji.repeated(63) << tooLong;
        QTest::newRow("a slash") << QStringLiteral("x/y") << RenameStatus::invalid(QStringLiteral("Contains '/'"));
        QTest::newRow("a NUL") << QStringLiteral("x") + QChar(0) + QStringLiteral("y")
                               << RenameStatus::invalid(QStringLiteral("Contains null character"));
        // This name breaks two rules at once; the slash is reported, not the length.
        QTest::newRow("a long name with a slash") << QString(300, u'x') + QStringLiteral("/y")
                                                  << RenameStatus::invalid(QStringLiteral("Contains '/'"));
    }
    void namesTheFileSystemCannotHold()
    {
        QFETCH(QString, base);
        QFETCH(RenameStatus, status);
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "a");
        const RenamePlan plan = fixedClockEngine().makePlan({tree.url(QStringLiteral("a.txt"))},
                                                            RenameRecipe{{Replace{QStringLiteral("a"), base, false, false}}});
        // Compared fully decoded, since a URL may hold the letters percent-encoded. Rows with a
        // slash or a NUL are left out: for x/y.txt, fileName() would return only y.txt.
        if (!base.contains(u'/') && !base.contains(QChar(0)))
            QCOMPARE(plan.entries.at(0).target.fileName(QUrl::FullyDecoded), base + QStringLiteral(".txt"));
        QCOMPARE(plan.entries.at(0).status, status);
        QCOMPARE(plan.hasErrors(), status != RenameStatus::ok());
        if (status == RenameStatus::ok()) {
            // What the plan lets through, the disk takes.
            fixedClockEngine().commit(plan);
            QVERIFY(QFileInfo::exists(plan.entries.at(0).target.toLocalFile()));
        }
    }

    // Items that a commit renamed before it stopped keep their names in the next plan: the
    // recipe is not applied to them again, yet their names count for collisions and their
    // positions for numbering.
    void keptItemsKeepTheirNames()
    {
        PelkTest::TempTree tree;
        const auto engine = fixedClockEngine();
        // The last argument holds the positions to keep. Position 0 stays x-a.txt, where the
        // prefix step would have made it x-x-a.txt.
        RenamePlan plan = engine.makePlan(urlsOf(tree, {QStringLiteral("x-a.txt"), QStringLiteral("c.txt")}),
                                          RenameRecipe{{Prefix{QStringLiteral("x-")}}}, {0});
        QCOMPARE(targetNames(plan), (QStringList{QStringLiteral("x-a.txt"), QStringLiteral("x-c.txt")}));
        QCOMPARE(plan.entries.at(0).status, RenameStatus::noop());
        QCOMPARE(plan.entries.at(1).status, RenameStatus::ok());
        plan = engine.makePlan(urlsOf(tree, {QStringLiteral("x-b.txt"), QStringLiteral("b.txt")}), RenameRecipe{{Prefix{QStringLiteral("x-")}}},
                               {0});
        QCOMPARE(plan.entries.at(1).status, RenameStatus::collision());
        plan = engine.makePlan(urlsOf(tree, {QStringLiteral("a-1.txt"), QStringLiteral("b.txt")}),
                               RenameRecipe{{Numbering{1, 0, QStringLiteral("-"), RenamePosition::Suffix}}}, {0});
        // The kept item uses up number 1 without being renumbered, so b.txt gets 2.
        QCOMPARE(targetNames(plan), (QStringList{QStringLiteral("a-1.txt"), QStringLiteral("b-2.txt")}));
    }

    // The date step takes each item's own modification time. gone.txt does not exist and has none,
    // so it falls back to the plan's clock and gets 20240309.
    void modifiedDateComesFromTheItem()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("old.txt"), "o");
        tree.setModified(QStringLiteral("old.txt"), QDateTime(QDate(2001, 2, 3), QTime(12, 0), QTimeZone::utc()));
        const RenameRecipe recipe{{DateInsert{QStringLiteral("yyyyMMdd"), RenameDateSource::ModifiedDate, RenamePosition::Prefix, QStringLiteral("_")}}};
        const RenamePlan plan = fixedClockEngine().makePlan(urlsOf(tree, {QStringLiteral("old.txt"), QStringLiteral("gone.txt")}), recipe);
        QCOMPARE(targetNames(plan), (QStringList{QStringLiteral("20010203_old.txt"), QStringLiteral("20240309_gone.txt")}));
    }

    // Each file holds its old name in capitals, so its contents tell which item reached which
    // name. The plan is written by hand to test commit apart from makePlan.
    void chainsAndSwapsCommit()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a.txt"), "A");
        tree.makeFile(QStringLiteral("b.txt"), "B");
        tree.makeFile(QStringLiteral("c.txt"), "C");
        tree.makeFile(QStringLiteral("x1"), "X1");
        tree.makeFile(QStringLiteral("x2"), "X2");
        const auto url = [&tree](const char *name) { return tree.url(QString::fromLatin1(name)); };
        // a -> b -> c -> d (a chain) and x1 <-> x2 (a swap) in one plan.
        const RenamePlan plan{{{url("a.txt"), url("b.txt"), RenameStatus::ok()},
                               {url("b.txt"), url("c.txt"), RenameStatus::ok()},
                               {url("c.txt"), url("d.txt"), RenameStatus::ok()},
                               {url("x1"), url("x2"), RenameStatus::ok()},
                               {url("x2"), url("x1"), RenameStatus::ok()}}};
        // A rename that replaces nothing cannot take a.txt to b.txt until b.txt has left, and x1
        // and x2 block each other. Done one by one in list order, the very first move would fail.
        BulkRenameEngine().commit(plan);
        QCOMPARE(tree.read(QStringLiteral("b.txt")), QByteArray("A"));
        QCOMPARE(tree.read(QStringLiteral("c.txt")), QByteArray("B"));
        QCOMPARE(tree.read(QStringLiteral("d.txt")), QByteArray("C"));
        QVERIFY(!tree.exists(QStringLiteral("a.txt")));
        QCOMPARE(tree.read(QStringLiteral("x1")), QByteArray("X2"));
        QCOMPARE(tree.read(QStringLiteral("x2")), QByteArray("X1"));
        QVERIFY(leftovers(tree.root()).isEmpty());
    }

    void plannedSwapCommitsThroughTheEngine()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("1 a.txt"), "first");
        tree.makeFile(QStringLiteral("2 a.txt"), "second");
        const auto engine = fixedClockEngine();
        // Without the leading digit both bases are a, and numbering then follows the list: 2 a.txt
        // becomes 1 a.txt and the reverse. Each target exists on disk, yet neither is a collision,
        // because both items leave their names.
        const RenamePlan plan = engine.makePlan(urlsOf(tree, {QStringLiteral("2 a.txt"), QStringLiteral("1 a.txt")}),
                                                RenameRecipe{{Replace{QStringLiteral("^\\d "), QString(), true, false},
                                                              Numbering{1, 0, QStringLiteral(" "), RenamePosition::Prefix}}});
        QCOMPARE(plan.actionable().size(), 2);
        engine.commit(plan);
        QCOMPARE(tree.read(QStringLiteral("1 a.txt")), QByteArray("second"));
        QCOMPARE(tree.read(QStringLiteral("2 a.txt")), QByteArray("first"));
        QVERIFY(leftovers(tree.root()).isEmpty());
    }

    // Names that are not UTF-8 are planned by their bytes: two that look alike are two
    // targets (no collision), a stray byte is one character to every step, and the plan
    // commits, a swap through temporary names included, leaving exactly the bytes planned.
    void namesThatAreNotUtf8PlanAndCommitByTheirBytes()
    {
        PelkTest::TempTree tree;
        const QByteArray root = FileNameCodec::encode(tree.root());
        tree.makeRawDir("d\xff");
        const QString e9 = tree.makeRawFile("d\xff/caf\xe9.txt", "e9");
        const QString e8 = tree.makeRawFile("d\xff/caf\xe8.txt", "e8");
        const QString twin = tree.makeRawFile("d\xff/caf\xc3\xa9.txt", "utf-8");
        const QList<QUrl> urls{FileNameCodec::fileUrl(e9), FileNameCodec::fileUrl(e8), FileNameCodec::fileUrl(twin)};
        const auto engine = fixedClockEngine();
        // The anchored pattern asks for exactly four characters, caf and one more, so it matches
        // only if a stray byte counts as one. That character moves to the front, which gives the
        // byte, then -caf, then the suffix.
        const RenamePlan plan = engine.makePlan(urls, RenameRecipe{{Replace{QStringLiteral("^(...)(.)$"), QStringLiteral("$2-$1"), true},
                                                                    Suffix{QStringLiteral(" v2")}}});
        QList<QByteArray> targets;
        for (const RenamePlanEntry &entry : plan.entries) {
            QCOMPARE(entry.status.kind, RenameStatus::Kind::Ok);
            targets << FileNameCodec::encode(FileNameCodec::localPath(entry.target));
        }
        QCOMPARE(targets, (QList<QByteArray>{root + "/d\xff/\xe9-caf v2.txt", root + "/d\xff/\xe8-caf v2.txt",
                                             root + "/d\xff/\xc3\xa9-caf v2.txt"}));
        engine.commit(plan);
        QCOMPARE(FileOps::readRegularFile(FileNameCodec::decode(QByteArray(root + "/d\xff/\xe9-caf v2.txt"))), QByteArray("e9"));
        QCOMPARE(FileOps::readRegularFile(FileNameCodec::decode(QByteArray(root + "/d\xff/\xe8-caf v2.txt"))), QByteArray("e8"));
        QCOMPARE(FileOps::readRegularFile(FileNameCodec::decode(QByteArray(root + "/d\xff/\xc3\xa9-caf v2.txt"))), QByteArray("utf-8"));

        // A swap of the two look-alikes: each ends under the other's bytes.
        const QUrl a = FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(root + "/d\xff/\xe9-caf v2.txt")));
        const QUrl b = FileNameCodec::fileUrl(FileNameCodec::decode(QByteArray(root + "/d\xff/\xe8-caf v2.txt")));
        // The folder's own name holds the byte 0xff, so the temporary names have to work in a path
        // that is not UTF-8 either.
        engine.commit(RenamePlan{{{a, b, RenameStatus::ok()}, {b, a, RenameStatus::ok()}}});
        QCOMPARE(FileOps::readRegularFile(FileNameCodec::localPath(a)), QByteArray("e8"));
        QCOMPARE(FileOps::readRegularFile(FileNameCodec::localPath(b)), QByteArray("e9"));
    }

    // A direct move that meets an item outside the list fails after the swap was staged:
    // the staged items go back to their names and nothing is replaced.
    void failureAfterStagingPutsItemsBack()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a"), "A");
        tree.makeFile(QStringLiteral("b"), "B");
        tree.makeFile(QStringLiteral("c"), "C");
        tree.makeFile(QStringLiteral("taken"), "T");
        const auto url = [&tree](const char *name) { return tree.url(QString::fromLatin1(name)); };
        // taken is on disk but not among the sources, so commit cannot count on it leaving. The
        // move of c meets it while a and b are under temporary names.
        const RenamePlan plan{{{url("a"), url("b"), RenameStatus::ok()},
                               {url("b"), url("a"), RenameStatus::ok()},
                               {url("c"), url("taken"), RenameStatus::ok()}}};
        try {
            BulkRenameEngine().commit(plan);
            QFAIL("no error");
        } catch (const FileSystemError &error) {
            // The caller gets the error of the move that failed, not one from putting the items
            // back.
            QCOMPARE(error.code(), EEXIST);
        }
        QCOMPARE(tree.read(QStringLiteral("a")), QByteArray("A"));
        QCOMPARE(tree.read(QStringLiteral("b")), QByteArray("B"));
        QCOMPARE(tree.read(QStringLiteral("c")), QByteArray("C"));
        QCOMPARE(tree.read(QStringLiteral("taken")), QByteArray("T"));
        QVERIFY(leftovers(tree.root()).isEmpty());
    }

    void forcedFailuresLeaveNoTemporaryNames_data()
    {
        // failOn holds the numbers of the calls that fail, and stranded the old names of items
        // expected to stay under a temporary name.
        QTest::addColumn<QList<int>>("failOn");
        QTest::addColumn<QStringList>("stranded");
        QTest::addColumn<QList<int>>("renamed"); // the plan positions under their new names after
        // Moves: 1-2 stage a and b, 3 the direct move c -> d, 4-5 finish a and b, then restores
        // (b's old name taken by a, it goes on to its new one).
        QTest::newRow("second staging") << QList<int>{2} << QStringList{} << QList<int>{};
        // Calls 4 and 5 now put a and b back instead of finishing them, so nothing counts as
        // renamed.
        QTest::newRow("direct move") << QList<int>{3} << QStringList{} << QList<int>{};
        // c is already d by then and stays so, while a and b go back; only position 2 is reported.
        QTest::newRow("first finishing") << QList<int>{4} << QStringList{} << QList<int>{2};
        // a already sits under the name b, so b cannot return. Going on to its new name completes
        // the plan, yet the error is still thrown.
        QTest::newRow("second finishing") << QList<int>{5} << QStringList{} << QList<int>{0, 1, 2};
        // Calls 4 and 5 are both spent on a, first for its old name and then for its new one, so a
        // is stranded. b then goes back with call 6.
        QTest::newRow("restore fails too") << QList<int>{3, 4, 5} << QStringList{QStringLiteral("a")} << QList<int>{};
    }
    void forcedFailuresLeaveNoTemporaryNames()
    {
        QFETCH(QList<int>, failOn);
        QFETCH(QStringList, stranded);
        QFETCH(QList<int>, renamed);
        // Starts with a position that no plan has, so a commit that fails without writing its
        // report is noticed even in rows that expect an empty list.
        QList<qsizetype> reported{-1};
        // Compares without regard to order, since c is moved before a and b are finished.
        const auto reportedAsExpected = [&reported, &renamed] {
            QList<qsizetype> sorted = reported;
            std::sort(sorted.begin(), sorted.end());
            return sorted == QList<qsizetype>(renamed.cbegin(), renamed.cend());
        };
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("a"), "A");
        tree.makeFile(QStringLiteral("b"), "B");
        tree.makeFile(QStringLiteral("c"), "C");
        const auto url = [&tree](const char *name) { return tree.url(QString::fromLatin1(name)); };
        const RenamePlan plan{{{url("a"), url("b"), RenameStatus::ok()},
                               {url("b"), url("a"), RenameStatus::ok()},
                               {url("c"), url("d"), RenameStatus::ok()}}};
        try {
            BulkRenameEngine(FailingMover{failOn}).commit(plan, &reported);
            QFAIL("no error");
        } catch (const RenameCommitError &error) {
            QVERIFY(reportedAsExpected());
            QCOMPARE(error.stranded().size(), stranded.size());
            QCOMPARE(QFileInfo(error.stranded()[0].originalPath).fileName(), stranded[0]);
            QVERIFY(error.message().contains(QFileInfo(error.stranded()[0].temporaryPath).fileName()));
            // Only the file named in the error may remain; b must be back under a real name.
            QCOMPARE(leftovers(tree.root()), QStringList{QFileInfo(error.stranded()[0].temporaryPath).fileName()});
            return;
        } catch (const FileSystemError &error) {
            // This error is for commits that left nothing under a temporary name, so a row that
            // expects a stranded item must not end here.
            QVERIFY(stranded.isEmpty());
            // EIO is the forced failure; an EEXIST met while putting an item back must not take
            // its place.
            QCOMPARE(error.code(), EIO);
        }
        QVERIFY(reportedAsExpected());
        QVERIFY(leftovers(tree.root()).isEmpty());
        // Every item is under its old name or its new one, with its own contents.
        QStringList all = QDir(tree.root()).entryList(QDir::Files);
        QCOMPARE(all.size(), 3);
        QByteArray contents;
        for (const QString &name : all)
            contents += tree.read(name);
        // Which name holds which letter depends on the row, so the letters are sorted; ABC then
        // shows that each file's contents are there exactly once.
        std::sort(contents.begin(), contents.end());
        QCOMPARE(contents, QByteArray("ABC"));
    }
};

PELK_TEST_CLASS(BulkRenameEngineTest)
#include "BulkRenameEngineTest.moc"
