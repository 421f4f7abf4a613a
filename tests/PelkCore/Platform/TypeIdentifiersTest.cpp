#include "TestRegistry.h"

#include "Platform/MimeNameGlobs.h"
#include "Platform/TypeIdentifiers.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QTest>

using namespace Pelk;

namespace {

// A name the glob pattern matches: a run for each star, a letter for each question mark, the
// first member of each set (the one after it for a negated set).
QString sampleName(const QString &pattern)
{
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        const qsizetype close = c == QLatin1Char('[') ? pattern.indexOf(QLatin1Char(']'), i + 2) : -1;
        if (c == QLatin1Char('*')) {
            name += QStringLiteral("mid");
        } else if (c == QLatin1Char('?')) {
            name += QLatin1Char('q');
        } else if (close > 0) {
            const bool negated = pattern[i + 1] == QLatin1Char('!') || pattern[i + 1] == QLatin1Char('^');
            name += negated ? QChar(pattern[i + 2].unicode() + 1) : pattern[i + 1];
            i = close;
        } else {
            name += c;
        }
    }
    return name;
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
                if (pattern.contains(QLatin1Char('.')))
                    continue;
                ++patterns;
                const QString name = sampleName(pattern);
                names << name << name.toUpper() << name.left(1).toUpper() + name.mid(1);
            }
        }
        QVERIFY(patterns > 10);
        for (const QString &name : std::as_const(names)) {
            const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
            const QString expected = type.isDefault() ? TypeIdentifiers::data() : TypeIdentifiers::forMimeType(type.name());
            QVERIFY2(TypeIdentifiers::forFileName(name) == expected, qPrintable(name + QStringLiteral(": ") + type.name()));
        }
    }

    void nameGlobs_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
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
        QTest::newRow("out of range") << globs << "4ax" << false;
        QTest::newRow("negated set") << globs << "bb" << true;
        QTest::newRow("negated set refuses") << globs << "ab" << false;
        QTest::newRow("one of any") << globs << "abc" << true;
        QTest::newRow("one is not none") << globs << "ac" << false;
        QTest::newRow("stars back up") << globs << "xaybyz" << true;
        QTest::newRow("stars need the end") << globs << "xaybyzq" << false;
        QTest::newRow("an unclosed bracket is a character") << globs << "[ab" << true;
        QTest::newRow("comma") << globs << "file,v" << true;
        QTest::newRow("patterns with a dot never apply") << globs << "txt" << false;
        QTest::newRow("plain") << globs << "file-000001" << false;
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
        QTest::newRow("mp3 is audiovisual") << "public.mp3" << "public.audiovisual-content" << true;
        QTest::newRow("mp3 not movie") << "public.mp3" << "public.movie" << false;
        QTest::newRow("python is source") << "public.python-script" << "public.source-code" << true;
        QTest::newRow("source is plain text") << "public.source-code" << "public.plain-text" << true;
        QTest::newRow("json is text") << "public.json" << "public.text" << true;
        QTest::newRow("json not source") << "public.json" << "public.source-code" << false;
        QTest::newRow("markdown is text") << "net.daringfireball.markdown" << "public.text" << true;
        QTest::newRow("zip is archive") << "public.zip-archive" << "public.archive" << true;
        QTest::newRow("tgz is gzip") << "org.gnu.gnu-zip-tar-archive" << "org.gnu.gnu-zip-archive" << true;
        QTest::newRow("pdf is composite") << "com.adobe.pdf" << "public.composite-content" << true;
        QTest::newRow("folder is item") << "public.folder" << "public.item" << true;
        QTest::newRow("folder not data") << "public.folder" << "public.data" << false;
        QTest::newRow("text not image") << "public.plain-text" << "public.image" << false;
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
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("text/rust")), QStringLiteral("public.source-code"));
        // Not in the table: its family still conforms.
        QVERIFY(TypeIdentifiers::conformsTo(TypeIdentifiers::forMimeType(QStringLiteral("image/x-portable-pixmap")),
                                            QStringLiteral("public.image")));
        QCOMPARE(TypeIdentifiers::forMimeType(QStringLiteral("no/such-type")), QStringLiteral("public.data"));

        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.png")), QStringLiteral("image/png"));
        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.json")), QStringLiteral("application/json"));
        QCOMPARE(TypeIdentifiers::preferredMimeType(QStringLiteral("public.image")), std::nullopt);
    }
};

PELK_TEST_CLASS(TypeIdentifiersTest)
#include "TypeIdentifiersTest.moc"
