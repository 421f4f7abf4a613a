#include "TestRegistry.h"

#include "Git/DiffSection.h"

#include <QTest>

using namespace Pelk;

// Which paths a file's section of a diff names: after a hunk action the diff of exactly these
// is read again and put in place of the section, so a path read wrongly reads the wrong file.
class DiffSectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsOf_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QList<QByteArray>>("paths"); // empty: none that can be read
        using Paths = QList<QByteArray>;
        QTest::newRow("plain") << QByteArray("diff --git a/f.txt b/f.txt\nindex 1..2 100644\n--- a/f.txt\n+++ b/f.txt\n")
                               << Paths{"f.txt"};
        // git puts a tab after a name that holds a space, after the closing quote of a quoted one.
        QTest::newRow("space") << QByteArray("diff --git a/my notes.txt b/my notes.txt\n--- a/my notes.txt\t\n+++ b/my notes.txt\t\n")
                               << Paths{"my notes.txt"};
        QTest::newRow("quoted with a space")
            << QByteArray("diff --git \"a/caf\\303\\251 \\\"q\\\".txt\" \"b/caf\\303\\251 \\\"q\\\".txt\"\n"
                          "--- \"a/caf\\303\\251 \\\"q\\\".txt\"\t\n+++ \"b/caf\\303\\251 \\\"q\\\".txt\"\t\n")
            << Paths{"caf\xc3\xa9 \"q\".txt"};
        QTest::newRow("tab and backslash") << QByteArray("diff --git \"a/a\\tb\\\\c\" \"b/a\\tb\\\\c\"\n--- \"a/a\\tb\\\\c\"\n+++ \"b/a\\tb\\\\c\"\n")
                                           << Paths{"a\tb\\c"};
        QTest::newRow("new file") << QByteArray("diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n") << Paths{"n"};
        QTest::newRow("deleted file") << QByteArray("diff --git a/d b/d\ndeleted file mode 100644\n--- a/d\n+++ /dev/null\n")
                                      << Paths{"d"};
        QTest::newRow("rename") << QByteArray("diff --git a/old b/new name\nsimilarity index 90%\nrename from old\nrename to new name\n"
                                              "--- a/old\n+++ b/new name\t\n")
                                << Paths{"old", "new name"};
        QTest::newRow("pure rename, no hunk") << QByteArray("diff --git a/x b/y\nsimilarity index 100%\nrename from x\nrename to y\n")
                                              << Paths{"x", "y"};
        QTest::newRow("copy") << QByteArray("diff --git a/o b/c\nsimilarity index 80%\ncopy from o\ncopy to c\n--- a/o\n+++ b/c\n")
                              << Paths{"o", "c"};
        QTest::newRow("mode change only") << QByteArray("diff --git a/a b b/a b\nold mode 100644\nnew mode 100755\n")
                                          << Paths{"a b"};
        QTest::newRow("combined diff") << QByteArray("diff --cc f\nindex 1,2..0\n--- a/f\n+++ b/f\n") << Paths{"f"};
        QTest::newRow("malformed quote") << QByteArray("diff --git a/x b/x\n--- \"a/x\n+++ b/x\n") << Paths{};
    }
    void pathsOf()
    {
        QFETCH(QByteArray, header);
        QFETCH(QList<QByteArray>, paths);
        QCOMPARE(DiffSection::pathsOf(header), paths);
    }

    // Sections run from one "diff" line to the next; a hunk line that looks like a header
    // (a removed "--- x") stays in its section and names no path.
    void sectionsOfText()
    {
        const QByteArray diff = "diff --git a/a b/a\n--- a/a\n+++ b/a\n@@ -1,2 +1,1 @@\n x\n--- not a header\n"
                                "diff --git a/b b/b\n--- a/b\n+++ b/b\n@@ -1 +1 @@\n-p\n+q\n";
        const QList<DiffSection> sections = DiffSection::inText(diff);
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(0).start, 0);
        QCOMPARE(sections.at(0).end, diff.indexOf("diff --git a/b"));
        QCOMPARE(sections.at(0).paths, QList<QByteArray>{"a"});
        QCOMPARE(sections.at(1).end, diff.size());
        QCOMPARE(sections.at(1).paths, QList<QByteArray>{"b"});
    }

    // git's line about a file a merge left unmerged, in a diff of the index, belongs to no
    // section: a section taken out or read again leaves it where git put it.
    void unmergedPathEndsASection()
    {
        const QByteArray a = "diff --git a/a b/a\nindex 1..2 100644\n--- a/a\n+++ b/a\n@@ -1 +1 @@\n-p\n+q\n";
        const QByteArray z = "diff --git a/z b/z\nindex 3..4 100644\n--- a/z\n+++ b/z\n@@ -1 +1 @@\n-* Unmerged path x\n+y\n";
        const QByteArray diff = a + "* Unmerged path conf.txt\n" + z + "* Unmerged path zz.txt\n";
        const QList<DiffSection> sections = DiffSection::inText(diff);
        QCOMPARE(sections.size(), 2);
        QCOMPARE(sections.at(0).end, a.size());
        QCOMPARE(sections.at(1).start, diff.indexOf("diff --git a/z"));
        // A removed line that reads like the note stays in its hunk.
        QCOMPARE(sections.at(1).end, diff.lastIndexOf("* Unmerged path zz.txt"));
        QCOMPARE(DiffSection::soleChange(diff, "a")->end, a.size());
    }

    // What git did with a section's file, which says whether git may pair it with another.
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("diff");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("soleChange"); // of "f"
        QTest::addColumn<bool>("creation");
        using Kind = DiffSection::Kind;
        QTest::newRow("change") << QByteArray("diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-new file mode 1\n+x\n")
                                << int(Kind::change) << true << false;
        QTest::newRow("mode change") << QByteArray("diff --git a/f b/f\nold mode 100644\nnew mode 100755\n") << int(Kind::change) << true
                                     << false;
        QTest::newRow("new file") << QByteArray("diff --git a/f b/f\nnew file mode 100644\n--- /dev/null\n+++ b/f\n") << int(Kind::creation)
                                  << false << true;
        QTest::newRow("deleted file") << QByteArray("diff --git a/f b/f\ndeleted file mode 100644\n--- a/f\n+++ /dev/null\n")
                                      << int(Kind::removal) << false << false;
        QTest::newRow("rename") << QByteArray("diff --git a/f b/g\nsimilarity index 90%\nrename from f\nrename to g\n") << int(Kind::rename)
                                << false << true;
        QTest::newRow("copy") << QByteArray("diff --git a/f b/g\nsimilarity index 90%\ncopy from f\ncopy to g\n") << int(Kind::copy) << false
                              << true;
    }
    void kinds()
    {
        QFETCH(QByteArray, diff);
        QFETCH(int, kind);
        QFETCH(bool, soleChange);
        QFETCH(bool, creation);
        const QList<DiffSection> sections = DiffSection::inText(diff);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(int(sections.first().kind), kind);
        QCOMPARE(DiffSection::soleChange(diff, "f").has_value(), soleChange);
        QCOMPARE(DiffSection::holdsCreation(diff), creation);
    }
};

PELK_TEST_CLASS(DiffSectionTest)
#include "DiffSectionTest.moc"
