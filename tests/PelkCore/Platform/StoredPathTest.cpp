#include "TestRegistry.h"

#include "Platform/FileNameCodec.h"
#include "Platform/JsonFile.h"
#include "Platform/StoredPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Pelk;

class StoredPathTest : public QObject
{
    Q_OBJECT

    static QString codec(const char *bytes) { return FileNameCodec::decode(QByteArray(bytes)); }

private Q_SLOTS:
    // What a store writes for a path, and that the text, through the one JSON writer and
    // reader, gives the very bytes back.
    void writesAndReadsBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << codec("/home/me/notes") << QStringLiteral("/home/me/notes");
        QTest::newRow("UTF-8") << codec("/home/me/caf\xc3\xa9") << QStringLiteral("/home/me/caf\u00e9");
        QTest::newRow("question mark") << codec("/tmp/x?.txt") << QStringLiteral("/tmp/x?.txt");
        // A percent sign alone does not call for the URL form: without the file: scheme in front,
        // "%E9" is read back as three characters and not as one byte.
        QTest::newRow("percent, UTF-8") << codec("/tmp/100%E9") << QStringLiteral("/tmp/100%E9");
        QTest::newRow("Latin-1 byte") << codec("/tmp/x\xe9.txt") << QStringLiteral("file:///tmp/x%E9.txt");
        QTest::newRow("Latin-1 folder") << codec("/r\xe9sum\xe9s/cv 1.txt")
                                        << QStringLiteral("file:///r%E9sum%E9s/cv%201.txt");
        // One stray byte turns the whole path into a URL, so its other marks are escaped too: ","
        // is %2C, "%" is %25, "?" is %3F and "#" is %23. The valid \xc3\xa9 becomes %C3%A9, and
        // the slashes stay.
        QTest::newRow("stray byte and URL marks") << codec("/a,b/%?#\xff\xc3\xa9")
                                                  << QStringLiteral("file:///a%2Cb/%25%3F%23%FF%C3%A9");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
        // Nothing stores a relative path with such bytes; it is written as it stands.
        QTest::newRow("relative") << codec("x\xe9") << codec("x\xe9");
    }

    void writesAndReadsBack()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QCOMPARE(StoredPath::text(path), text);
        const QByteArray file = JsonFile::serialize(QJsonObject{{QStringLiteral("p"), StoredPath::text(path)}});
        const QString read = StoredPath::path(QJsonDocument::fromJson(file).object().value(QStringLiteral("p")).toString());
        // The comparison is of bytes, since they name the file on disk. The relative row is left
        // out: its text promises no way back through JSON.
        if (path.startsWith(QLatin1Char('/')))
            QCOMPARE(FileNameCodec::encode(read), FileNameCodec::encode(path));
        // The list forms keep order and duplicates: two equal paths come back as two.
        QCOMPARE(StoredPath::paths(StoredPath::texts({path, path})), (QStringList{path, path}));
    }

    // Values written before (plain paths, a path whose byte was lost as "?", URL texts of other
    // places) and text a person typed are read as exactly what they are.
    void otherTextsReadAsThemselves_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain path") << QStringLiteral("/home/me/Documents");
        QTest::newRow("lost byte") << QStringLiteral("/tmp/x?.txt");
        // These bytes are valid UTF-8, so a store would have written the plain path; the URL is
        // therefore somebody's own text.
        QTest::newRow("UTF-8 file URL") << QStringLiteral("file:///tmp/caf%C3%A9");
        QTest::newRow("ASCII file URL") << QStringLiteral("file:///tmp/plain");
        // This row and the next two carry the %E9 that would make them a stored path; the host,
        // the query or the fragment is what rules them out.
        QTest::newRow("file URL with a host") << QStringLiteral("file://box/tmp/x%E9");
        QTest::newRow("file URL with a query") << QStringLiteral("file:///tmp/x%E9?a");
        QTest::newRow("file URL with a fragment") << QStringLiteral("file:///tmp/x%E9#a");
        QTest::newRow("remote URL") << QStringLiteral("sftp://box/tmp/x%E9");
        QTest::newRow("error tab") << QStringLiteral("pelk-error://0B5E6A5C-2F6E-4D4E-9F0E-1C2D3E4F5A6B/");
        QTest::newRow("relative") << QStringLiteral("file:x%E9");
        QTest::newRow("not a URL") << QStringLiteral("file:///tmp/x%E");
        QTest::newRow("tilde") << QStringLiteral("~/");
        QTest::newRow("empty") << QString();
    }

    void otherTextsReadAsThemselves()
    {
        QFETCH(QString, text);
        QCOMPARE(StoredPath::path(text), text);
    }
};

PELK_TEST_CLASS(StoredPathTest)
#include "StoredPathTest.moc"
