/*
 * Checks how the duration, codec and frame size of a media file are read, at three levels: real
 * files probed whole, the demuxer picked from a file's first bytes and extension, and the parsing
 * of the probe's JSON. The file tests go through the helper extract, which reads up to 4096 bytes
 * of head and hands them over with the path. They share the samples that initTestCase makes once
 * in m_media, while the demuxer and JSON tests need no file at all.
 */
#include "PreviewSamples.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/FileOps.h"
#include "Previews/VideoMetadata.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using Info = VideoMetadata::Info;

// Lets Info be a test data column and be fetched with QFETCH. Qt wants this macro outside any
// namespace, hence its place ahead of the helpers.
Q_DECLARE_METATYPE(VideoMetadata::Info)

namespace {

// A FileSystemError becomes an empty head, so a path that cannot be read still reaches
// VideoMetadata::extract instead of ending the test here.
QByteArray headOf(const QString &path)
{
    try {
        return FileOps::readHead(path, 4096);
    } catch (const FileSystemError &) {
        return {};
    }
}

Info extract(const QString &path)
{
    return VideoMetadata::extract(path, headOf(path));
}

} // namespace

class VideoMetadataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The limit is set without an object and so outlives this class; the 60 s must not carry over
    // to what runs later in the process.
    void cleanupTestCase() { VideoMetadata::setTimeLimitForTesting(0); }

    void initTestCase()
    {
        // The 4 s the product gives ffprobe can pass on a loaded machine.
        VideoMetadata::setTimeLimitForTesting(60000);
        // Qt Test skips every test function when initTestCase fails, so a missing ffmpeg shows up
        // once, here.
        QVERIFY(m_media.isValid());
        QVERIFY2(PreviewSamples::makeMedia(m_media.path()), "ffmpeg could not make the samples");
    }

    void media_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("hasVideo");
        QTest::newRow("mp4 tag") << "clip.mp4" << "avc1" << true;
        QTest::newRow("mkv by codec name") << "clip.mkv" << "avc1" << true;
        QTest::newRow("audio only") << "tone.m4a" << "" << false;
    }

    void media()
    {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        QFETCH(bool, hasVideo);
        const Info info = extract(m_media.filePath(name));
        // The samples last one second; a container may round or pad that a little, so 0.95 passes
        // and 1.2 does not.
        QVERIFY2(qAbs(info.duration - 1.0) < 0.1, qPrintable(QString::number(info.duration)));
        QCOMPARE(info.codec, codec);
        // Dimensions must be there exactly when the file has video. This check returns on a
        // mismatch, which keeps the dereference below from touching an empty optional.
        QCOMPARE(info.dimensions.has_value(), hasVideo);
        if (hasVideo)
            QCOMPARE(*info.dimensions, QSizeF(320, 240));
    }

    // Names are never read as options or protocols: the input is "file:" and the absolute path.
    void craftedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("option-like") << "-v quiet.mp4";
        QTest::newRow("protocol-like") << "http:host.mp4";
        QTest::newRow("pipe-like") << "pipe:0.mp4";
        QTest::newRow("quotes and newline") << "a'\"\nb.mp4";
    }

    void craftedNames()
    {
        QFETCH(QString, name);
        PelkTest::TempTree tree;
        const QString path = tree.path(name);
        // The bytes are those of the plain clip.mp4, so a different result can only come from the
        // name.
        QVERIFY(QFile::copy(m_media.filePath(QStringLiteral("clip.mp4")), path));
        const Info info = extract(path);
        QCOMPARE(info.codec, QStringLiteral("avc1"));
        QCOMPARE(*info.dimensions, QSizeF(320, 240));
    }

    // A list of other files or addresses dressed as a video is read with the container's own
    // demuxer, which finds no film, and nothing it names is opened.
    void playlistsAreNotFollowed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // Each list names a real, playable clip. A reader that followed it would report avc1 and
        // 320 by 240 instead of the empty Info expected below.
        const QString clip = m_media.filePath(QStringLiteral("clip.mp4"));
        QTest::newRow("concat list named mp4") << "list.mp4" << ("ffconcat version 1.0\nfile '" + clip.toUtf8() + "'\n");
        QTest::newRow("m3u8 named mkv") << "list.mkv" << ("#EXTM3U\n#EXTINF:1,\nfile://" + clip.toUtf8() + "\n");
        QTest::newRow("m3u8 named m3u8") << "list.m3u8" << ("#EXTM3U\n#EXTINF:1,\n" + clip.toUtf8() + "\n");
    }

    void playlistsAreNotFollowed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        PelkTest::TempTree tree;
        QCOMPARE(extract(tree.makeFile(name, content)), Info());
    }

    void specialFilesAreNotProbed()
    {
        PelkTest::TempTree tree;
        // Opening a pipe for reading waits for a writer, and none ever comes here: a probe that
        // opened it would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("pipe.mp4"))).constData(), 0644), 0);
        QCOMPARE(extract(tree.path(QStringLiteral("pipe.mp4"))), Info());
        tree.makeLink(QStringLiteral("zero.mp4"), QStringLiteral("/dev/zero"));
        // An empty head is passed directly, without headOf, so the refusal has to come from
        // extract itself. Reading the link's target would never reach an end.
        QCOMPARE(VideoMetadata::extract(tree.path(QStringLiteral("zero.mp4")), QByteArray()), Info());
        QCOMPARE(extract(tree.path(QStringLiteral("missing.mp4"))), Info());
    }

    void demuxers_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("demuxer");
        // The length is given because the literal starts with NUL bytes, and the literal is split
        // because "f" would otherwise be read as a third digit of \x18. The extension says mkv,
        // yet the content decides.
        QTest::newRow("ftyp") << QByteArray("\0\0\0\x18" "ftypisom", 12) << "mkv" << "mov";
        QTest::newRow("ebml") << QByteArray("\x1A\x45\xDF\xA3") << "mp4" << "matroska";
        // AVI and WAVE both start with RIFF; only the four bytes at offset 8 tell them apart.
        QTest::newRow("avi") << QByteArray("RIFF\0\0\0\0AVI LIST", 16) << "" << "avi";
        QTest::newRow("wave") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << "" << "wav";
        QTest::newRow("ogg") << QByteArray("OggS") << "" << "ogg";
        // With a head that matches nothing the extension decides, and an extension outside the
        // table gives an empty name.
        QTest::newRow("extension only") << QByteArray("????") << "webm" << "matroska";
        QTest::newRow("unknown") << QByteArray("????") << "m3u8" << "";
        QTest::newRow("playlist text named mp4") << QByteArray("#EXTM3U\n") << "mp4" << "mov";
    }

    void demuxers()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, extension);
        QFETCH(QString, demuxer);
        QCOMPARE(VideoMetadata::demuxerFor(head, extension), demuxer);
    }

    void probeOutput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Info>("info");
        // The audio stream comes first, so the video must be found by codec_type and not by
        // position. The duration arrives as a string.
        QTest::newRow("h264 in mp4")
            << QByteArray(R"({"streams":[{"codec_type":"audio","codec_name":"aac","codec_tag_string":"mp4a"},
                          {"codec_type":"video","codec_name":"h264","codec_tag_string":"avc1","width":1920,"height":1080}],
                          "format":{"duration":"12.500000"}})")
            << Info{12.5, QStringLiteral("avc1"), QSizeF(1920, 1080)};
        QTest::newRow("vp9 without a tag")
            << QByteArray(R"({"streams":[{"codec_type":"video","codec_name":"vp9","codec_tag_string":"[0][0][0][0]","width":640,"height":360}],"format":{"duration":"3"}})")
            << Info{3, QStringLiteral("vp09"), QSizeF(640, 360)};
        // Without a "format" object the duration stays 0, and an unmapped codec leaves the name
        // empty but keeps the dimensions.
        QTest::newRow("codec outside the table")
            << QByteArray(R"({"streams":[{"codec_type":"video","codec_name":"mpeg2video","codec_tag_string":"[0][0][0][0]","width":720,"height":576}]})")
            << Info{0, QString(), QSizeF(720, 576)};
        // The picture is a video stream of 500 by 500, but attached_pic rules it out; only the
        // duration remains.
        QTest::newRow("cover art is no video")
            << QByteArray(R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","codec_name":"mjpeg","codec_tag_string":"[0][0][0][0]","disposition":{"attached_pic":1},"width":500,"height":500}],"format":{"duration":"200.1"}})")
            << Info{200.1, QString(), std::nullopt};
        QTest::newRow("unknown duration") << QByteArray(R"({"format":{"duration":"N/A"}})") << Info();
        QTest::newRow("not json") << QByteArray("garbage") << Info();
        // A parser that goes one call deeper for each of the 100,000 brackets could run out of
        // stack; the answer must be the same as for garbage.
        QTest::newRow("deep json") << QByteArray(100'000, '[') << Info();
    }

    void probeOutput()
    {
        QFETCH(QByteArray, json);
        QFETCH(Info, info);
        QCOMPARE(VideoMetadata::parseProbe(json), info);
    }

private:
    // Filled by initTestCase and only read afterwards; the directory is removed together with this
    // object.
    QTemporaryDir m_media;
};

PELK_TEST_CLASS(VideoMetadataTest)
#include "VideoMetadataTest.moc"
