/*
 * Checks how a file name or a MIME type becomes a type identifier such as public.png, and which
 * identifiers conform to which others. Many names are answered without asking the MIME database,
 * so the larger tests make names from the database's own patterns and demand the answer it would
 * give. sampleName makes such a name, and databaseKey and databaseIdentifier work out the expected
 * answer for names with an extension. MimeGlobTable and MimeNameGlobs are also tested alone, with
 * small pattern sets of their own. The thread test compares answers worked out at the same time
 * with the same reference.
 */
#include "TestRegistry.h"

#include "Platform/MimeGlobTable.h"
#include "Platform/MimeNameGlobs.h"
#include "Platform/TypeIdentifiers.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace Pelk;

namespace {

// A name the glob pattern matches: a run for each star, a letter for each question mark, the
// first member of each set (the one after it for a negated set).
QString sampleName(const QString &pattern)
{
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // The search starts two places on, so that the first member always belongs to the set. In
        // "*.[1-9]" the bracket is at 2 and its end is found at 6, which gives "mid.1". Without an
        // end the result is -1, and the bracket is taken as a plain character.
        const qsizetype close = c == QLatin1Char('[') ? pattern.indexOf(QLatin1Char(']'), i + 2) : -1;
        if (c == QLatin1Char('*')) {
            name += QStringLiteral("mid");
        } else if (c == QLatin1Char('?')) {
            name += QLatin1Char('q');
        } else if (close > 0) {
            const bool negated = pattern[i + 1] == QLatin1Char('!') || pattern[i + 1] == QLatin1Char('^');
            // For "[!a]b" the member after the mark is "a", so "b" is taken and the name is "bb".
            name += negated ? QChar(pattern[i + 2].unicode() + 1) : pattern[i + 1];
            // Goes to the closing bracket; the loop's own step then passes it.
            i = close;
        } else {
            name += c;
        }
    }
    return name;
}

// The name the database is asked about for name: the extension in lower case after "x." (two
// parts for the compressed tar forms), or the whole name as written when it has no dot.
QString databaseKey(const QString &name)
{
    // A dot at the very start begins no extension: .bashrc has its dot at 0 and is asked about
    // whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name;
    // The stem is dropped, so a pattern for the start of a name, such as readme*, has no say once
    // there is an extension: README.md is asked about as x.md.
    const QString extension = name.mid(dot + 1).toLower();
    // In "b.tar.gz" the last dot is at 5 and the one before at 1, with "tar" between them, which
    // gives x.tar.gz. In ".tar.gz" the earlier dot is at 0, which leaves no stem, so the key is
    // x.gz.
    const qsizetype before = name.lastIndexOf(QLatin1Char('.'), dot - 1);
    if (before > 0 && name.mid(before + 1, dot - before - 1).compare(QLatin1String("tar"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("x.tar.") + extension;
    return QStringLiteral("x.") + extension;
}

// MatchExtension goes by the name alone, so no file has to exist. The database's default type
// means that it knows nothing about the name, and that becomes public.data.
QString databaseIdentifier(const QMimeDatabase &database, const QString &name)
{
    const QMimeType type = database.mimeTypeForFile(databaseKey(name), QMimeDatabase::MatchExtension);
    return type.isDefault() ? TypeIdentifiers::data() : TypeIdentifiers::forMimeType(type.name());
}

} // namespace

class TypeIdentifiersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("png") << "shot.png" << "public.png";
        QTest::newRow("upper-case extension") << "SHOT.PNG" << "public.png";
        QTest::newRow("jpeg") << "photo.jpg" << "public.jpeg";
        QTest::newRow("text") << "notes.txt" << "public.plain-text";
        QTest::newRow("json") << "data.json" << "public.json";
        QTest::newRow("markdown") << "README.md" << "net.daringfireball.markdown";
        QTest::newRow("zip") << "a.zip" << "public.zip-archive";
        QTest::newRow("gzip") << "a.gz" << "org.gnu.gnu-zip-archive";
        QTest::newRow("tar") << "a.tar" << "public.tar-archive";
        QTest::newRow("tar.gz") << "a.tar.gz" << "org.gnu.gnu-zip-tar-archive";
        // Comes after a.tar.gz on purpose: an answer kept for the double extension must not serve
        // a plain .gz.
        QTest::newRow("gz after tar.gz") << "b.gz" << "org.gnu.gnu-zip-archive";
        QTest::newRow("mp4") << "clip.mp4" << "public.mpeg-4";
        QTest::newRow("mp3") << "song.mp3" << "public.mp3";
        QTest::newRow("pdf") << "paper.pdf" << "com.adobe.pdf";
        QTest::newRow("c++") << "main.cpp" << "public.c-plus-plus-source";
        QTest::newRow("python") << "tool.py" << "public.python-script";
        QTest::newRow("shell") << "run.sh" << "public.shell-script";
        QTest::newRow("no extension") << "LICENSEFILE" << "public.data";
        QTest::newRow("numbered, no extension") << "file-000123" << "public.data";
        QTest::newRow("a makefile by its name") << "Makefile" << "public.source-code";
        // Without an extension the start of the name decides; README.md above goes by its
        // extension.
        QTest::newRow("a readme by its start") << "README" << "public.plain-text";
        QTest::newRow("unknown extension") << "x.qqqzz" << "public.data";
    }

    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QCOMPARE(TypeIdentifiers::forFileName(name), identifier);
        // A second ask comes from the cache and must agree.
        QCOMPARE(TypeIdentifiers::forFileName(name), identifier);
    }

    // A name without a dot is answered without the database unless one of its patterns for
    // such names applies; the answer must still be the database's, for every such pattern and
    // whatever the case of the name.
    void namesWithoutADotAgreeWithTheDatabase()
    {
        const QMimeDatabase database;
        QStringList names{QStringLiteral("file-000001"), QStringLiteral("a"), QStringLiteral("bin"),
                          QStringLiteral("caf\u00e9"), QStringLiteral("\u4e2d\u6587"), QStringLiteral("MA\u212AEFILE"),
                          QStringLiteral("notes~"), QStringLiteral("report%"), QStringLiteral("RCS,v"),
                          QStringLiteral("READMEFIRST"), QStringLiteral("Core"), QStringLiteral("CORE")};
        int patterns = 0;
        for (const QMimeType &type : database.allMimeTypes()) {
            for (const QString &pattern : type.globPatterns()) {
                // Patterns with a dot are left to the next test, so the two tests together go
                // through the whole list.
                if (pattern.contains(QLatin1Char('.')))
                    continue;
                ++patterns;
                const QString name = sampleName(pattern);
                // For the pattern "makefile" these are makefile, MAKEFILE and Makefile.
                names << name << name.toUpper() << name.left(1).toUpper() + name.mid(1);
            }
        }
        // Guards against a database that is absent or nearly empty, with which the loop below
        // would pass and show little.
        QVERIFY(patterns > 10);
        for (const QString &name : std::as_const(names)) {
            // Asked about the name as written: without a dot a name is its own key, so databaseKey
            // would change nothing.
            const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            const QString expected = type.isDefault() ? TypeIdentifiers::data() : TypeIdentifiers::forMimeType(type.name());
            QVERIFY2(TypeIdentifiers::forFileName(name) == expected, qPrintable(name + QStringLiteral(": ") + type.name()));
        }
    }

    // Names with an extension are mostly settled by the database's patterns without asking it;
    // the answer must be the database's for a name made from every pattern it has, in any case.
    void namesWithAnExtensionAgreeWithTheDatabase()
    {
        const QMimeDatabase database;
        // Picked by hand for endings that are easily misread: double extensions, a version number,
        // a single digit, a capital that may matter, a trailing "~", a leading dot and letters
        // beyond ASCII.
        QStringList names{QStringLiteral("a.qqqzz"), QStringLiteral("b.tar.gz"), QStringLiteral("c.TAR.XZ"),
                          QStringLiteral("libc.so.6"), QStringLiteral("ls.1"), QStringLiteral("x.C"),
                          QStringLiteral("notes.txt~"), QStringLiteral("mail.caf\u00e9"), QStringLiteral(".bashrc"),
                          QStringLiteral("file.anim3"), QStringLiteral("data.7z.001"), QStringLiteral("v.json,v")};
        int patterns = 0;
        for (const QMimeType &type : database.allMimeTypes()) {
            for (const QString &pattern : type.globPatterns()) {
                if (!pattern.contains(QLatin1Char('.')))
                    continue;
                ++patterns;
                const QString name = sampleName(pattern);
                // For "*.png" these are mid.png, MID.PNG and Mixed.mid.png. The last has one more
                // dot in front, which must not change the answer.
                names << name << name.toUpper() << QStringLiteral("Mixed.") + name;
            }
        }
        QVERIFY(patterns > 100);
        for (const QString &name : std::as_const(names)) {
            // The reference is the answer for the reduced key: libc.so.6 is asked about as x.6.
            const QString expected = databaseIdentifier(database, name);
            QVERIFY2(TypeIdentifiers::forFileName(name) == expected, qPrintable(name + QStringLiteral(": ") + expected));
        }
    }

    // Threads that meet new extensions at once all get the database's answers, each the same
    // string for the same identifier (entries compare their types by the kept string).
    void manyThreadsAgree()
    {
        QStringList names;
        // Makes 1600 names. The first kind spreads over 97 made-up extensions, e0 to e96, and the
        // other three share one extension each, so the threads meet both new and known extensions.
        for (int i = 0; i < 400; ++i)
            names << QStringLiteral("f%1.e%2").arg(i).arg(i % 97) << QStringLiteral("g%1.png").arg(i)
                  << QStringLiteral("h%1.TXT").arg(i) << QStringLiteral("k%1.tar.gz").arg(i);
        std::vector<QStringList> answers(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < answers.size(); ++t) {
            // Thread t starts 97 names further on and wraps round: thread 1 begins with index 97,
            // g24.png, and ends with index 96. Each thread appends only to its own list, made
            // before the threads start, so the answers need no lock.
            threads.emplace_back([&names, &answers, t] {
                for (qsizetype i = 0; i < names.size(); ++i)
                    answers[t] << TypeIdentifiers::forFileName(names[(i + qsizetype(t) * 97) % names.size()]);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        const QMimeDatabase database;
        for (size_t t = 0; t < answers.size(); ++t) {
            for (qsizetype i = 0; i < names.size(); ++i) {
                // The same shift as in the thread, so that each answer is held against the name it
                // was given for.
                const QString &name = names[(i + qsizetype(t) * 97) % names.size()];
                QCOMPARE(answers[t][i], databaseIdentifier(database, name));
            }
        }
    }

    void globTable_data()
    {
        QTest::addColumn<QString>("name");
        // A verdict that is not settled leaves the name to the database, and its type is then not
        // looked at.
        QTest::addColumn<bool>("settled");
        QTest::addColumn<QString>("type");
        QTest::newRow("one extension") << "a.png" << true << "image/png";
        QTest::newRow("extension in any case") << "A.PNG" << true << "image/png";
        // That no pattern fits is a settled answer too, with an empty type: the database need not
        // be asked.
        QTest::newRow("no pattern") << "a.qqq" << true << "";
        // *.ts stands for two types in the table below, and the table does not choose between
        // them.
        QTest::newRow("two types for one extension") << "a.ts" << false << "";
        // Both *.htm and *.HTM fit, but they name the same type, so there is nothing to choose.
        QTest::newRow("same type twice") << "a.htm" << true << "text/html";
        // *.C and *.c are both case-sensitive, so this name and the next each fit just one of
        // them.
        QTest::newRow("case-sensitive, as written") << "a.C" << true << "text/x-c++src";
        QTest::newRow("case-sensitive, other case") << "a.c" << true << "text/x-csrc";
        // Fits *.gz and *.tar.gz, which name different types, so it is left open even though one
        // pattern is longer.
        QTest::newRow("a longer pattern of another type") << "a.tar.gz" << false << "";
        QTest::newRow("a shorter pattern alone") << "a.gz" << true << "application/gzip";
        QTest::newRow("a longer pattern and a shorter one") << "a.svg.gz" << false << "";
        QTest::newRow("a pattern by its end") << "notes~" << true << "application/x-trash";
        // *.png does not fit, because the name ends in "png~"; only *~ is left.
        QTest::newRow("an extension and an ending") << "a.png~" << true << "application/x-trash";
        // Fits both *.md and readme*, which name different types.
        QTest::newRow("a pattern by its start") << "README.md" << false << "";
        QTest::newRow("a set") << "page.3" << true << "text/troff";
        // *.png would fit, yet a name beyond ASCII is always left open.
        QTest::newRow("beyond ASCII") << "caf\u00e9.png" << false << "";
        QTest::newRow("a whole name") << "Makefile" << true << "text/x-makefile";
    }

    void globTable()
    {
        QFETCH(QString, name);
        QFETCH(bool, settled);
        QFETCH(QString, type);
        const auto glob = [](const char *t, const char *pattern, bool caseSensitive = false) {
            return MimeGlobTable::Glob{QString::fromLatin1(t), QString::fromLatin1(pattern), caseSensitive};
        };
        // A fixed set of patterns, so the verdicts do not depend on the MIME database of the
        // machine.
        const MimeGlobTable table({glob("image/png", "*.png"), glob("video/mp2t", "*.ts"), glob("text/vnd.qt.linguist", "*.ts"),
                                   glob("text/html", "*.html"), glob("text/html", "*.htm"), glob("text/html", "*.HTM"),
                                   glob("text/x-c++src", "*.C", true), glob("text/x-csrc", "*.c", true),
                                   glob("application/gzip", "*.gz"), glob("application/x-compressed-tar", "*.tar.gz"),
                                   glob("image/svg+xml-compressed", "*.svg.gz"),
                                   glob("application/x-trash", "*~"), glob("text/markdown", "*.md"),
                                   glob("text/x-readme", "readme*"), glob("text/troff", "*.[1-9]"),
                                   glob("text/x-makefile", "makefile")});
        const MimeGlobTable::Verdict verdict = table.typeFor(name);
        QCOMPARE(verdict.settled, settled);
        if (settled)
            QCOMPARE(verdict.type, type);
    }

    void nameGlobs_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // All rows but the last use these eleven patterns together, so an expected false means
        // that none of them fits.
        const QStringList globs{QStringLiteral("*~"), QStringLiteral("readme*"), QStringLiteral("Makefile"),
                                QStringLiteral("[0-9][0-9]x"), QStringLiteral("[!a]b"), QStringLiteral("a?c"),
                                QStringLiteral("x*y*z"), QStringLiteral("*.txt"), QStringLiteral("makefile.*"),
                                QStringLiteral("[ab"), QStringLiteral("*,v")};
        QTest::newRow("ends in a tilde") << globs << "notes~" << true;
        QTest::newRow("no tilde") << globs << "notes" << false;
        QTest::newRow("start, any case") << globs << "ReadMeFirst" << true;
        QTest::newRow("literal, any case") << globs << "MAKEFILE" << true;
        QTest::newRow("literal is whole") << globs << "Makefiles" << false;
        QTest::newRow("shorter than the literal") << globs << "Make" << false;
        QTest::newRow("range") << globs << "42x" << true;
        // The "4" is in the first range, but the "a" is not in the second.
        QTest::newRow("out of range") << globs << "4ax" << false;
        QTest::newRow("negated set") << globs << "bb" << true;
        QTest::newRow("negated set refuses") << globs << "ab" << false;
        QTest::newRow("one of any") << globs << "abc" << true;
        // A question mark stands for exactly one character, and there is none between "a" and "c".
        QTest::newRow("one is not none") << globs << "ac" << false;
        // For x*y*z the first star takes "a" and the second has to take "by", going past a second
        // "y" before it reaches the "z".
        QTest::newRow("stars back up") << globs << "xaybyz" << true;
        QTest::newRow("stars need the end") << globs << "xaybyzq" << false;
        // With no closing bracket, "[ab" fits only the same three characters.
        QTest::newRow("an unclosed bracket is a character") << globs << "[ab" << true;
        QTest::newRow("comma") << globs << "file,v" << true;
        QTest::newRow("patterns with a dot never apply") << globs << "txt" << false;
        QTest::newRow("plain") << globs << "file-000001" << false;
        // The name fits readme* in the rows above; with no patterns at all nothing fits.
        QTest::newRow("nothing at all") << QStringList() << "readme" << false;
    }

    void nameGlobs()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(MimeNameGlobs(patterns).mayMatch(name), matches);
    }

    void conformance_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("conforms");
        QTest::newRow("png is image") << "public.png" << "public.image" << true;
        QTest::newRow("jpeg is data") << "public.jpeg" << "public.data" << true;
        QTest::newRow("mp4 is movie") << "public.mpeg-4" << "public.movie" << true;
        QTest::newRow("video is movie") << "public.video" << "public.movie" << true;
        QTest::newRow("mp4 is audiovisual") << "public.mpeg-4" << "public.audiovisual-content" << true;
        QTest::newRow("mp3 is audio") << "public.mp3" << "public.audio" << true;
        // Audio and movies meet in audiovisual content, but neither leads to the other: the next
        // row keeps mp3 from counting as a movie.
        QTest::newRow("mp3 is audiovisual") << "public.mp3" << "public.audiovisual-content" << true;
        QTest::newRow("mp3 not movie") << "public.mp3" << "public.movie" << false;
        QTest::newRow("python is source") << "public.python-script" << "public.source-code" << true;
        QTest::newRow("source is plain text") << "public.source-code" << "public.plain-text" << true;
        QTest::newRow("json is text") << "public.json" << "public.text" << true;
        // Source code is plain text, but not the other way round: being text does not make JSON
        // source code.
        QTest::newRow("json not source") << "public.json" << "public.source-code" << false;
        QTest::newRow("markdown is text") << "net.daringfireball.markdown" << "public.text" << true;
        QTest::newRow("zip is archive") << "public.zip-archive" << "public.archive" << true;
        // A compressed tar is a kind of gzip archive here, though forFileName gives the two
        // different identifiers.
        QTest::newRow("tgz is gzip") << "org.gnu.gnu-zip-tar-archive" << "org.gnu.gnu-zip-archive" << true;
        QTest::newRow("pdf is composite") << "com.adobe.pdf" << "public.composite-content" << true;
        QTest::newRow("folder is item") << "public.folder" << "public.item" << true;
        // A folder is an item but holds no data of its own, so code that asks for public.data does
        // not get folders.
        QTest::newRow("folder not data") << "public.folder" << "public.data" << false;
        QTest::newRow("text not image") << "public.plain-text" << "public.image" << false;
        // An identifier conforms to itself, even one made up for this test.
        QTest::newRow("itself") << "com.example.own" << "com.example.own" << true;
    }

    void conformance()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, parent);
        QFETCH(bool, conforms);
        QCOMPARE(TypeIdentifiers::conformsTo(identifier, parent), conforms);
    }

    void mimeTypes()
    {
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("image/png")), QStringLiteral("public.png"));
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("text/x-python3")), QStringLiteral("public.python-script"));
        // Rust has no identifier of its own here and gets the general one for source code.
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("text/rust")), QStringLiteral("public.source-code"));
        // Not in the table: its family still conforms.
        QVERIFY(TypeIdentifiers::conformsTo(TypeIdentifiers::forMimeType(QStringLiteral("image/x-portable-pixmap")),
                                            QStringLiteral("public.image")));
        // Neither the type nor its family is known, so the answer falls back to public.data and is
        // not empty.
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("no/such-type")), QStringLiteral("public.data"));

        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.png")), QStringLiteral("image/png"));
        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.json")), QStringLiteral("application/json"));
        // public.image is a whole family and no single format, so there is no MIME type to prefer;
        // callers must be ready for an empty result.
        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.image")), std::nullopt);
    }
};

PELK_TEST_CLASS(TypeIdentifiersTest)
#include "TypeIdentifiersTest.moc"
