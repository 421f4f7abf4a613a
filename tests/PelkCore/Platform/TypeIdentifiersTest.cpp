#include "TestRegistry.h"

#include "Platform/TypeIdentifiers.h"

#include <QTest>

using namespace Pelk;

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
