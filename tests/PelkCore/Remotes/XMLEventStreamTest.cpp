// The streaming XML reader of the HTTP kinds: the events of well-formed documents, whole and
// cut into pieces at every byte, and the documents it must refuse however they arrive.
#include "TestRegistry.h"

#include "Remotes/XMLEventStream.h"

#include <QTest>

using namespace Pelk;

namespace {

// Writes the events as "<name>", "[text]" and "</name>", adjacent texts joined.
struct Recorder
{
    // The finished part of the record; text still being collected is not in it yet.
    QString events;
    // Text waiting for the next tag. The reader may hand over one text in several pieces,
    // depending on how the document was cut; joining them here makes the records of all cuts
    // comparable.
    QString text;

    // Writes the waiting text first, so that it stands before the tag it preceded. The reader
    // passes the name with its prefix and no attributes.
    void start(QStringView name)
    {
        flush();
        events += QLatin1Char('<') + name + QLatin1Char('>');
    }
    void characters(QStringView piece) { text += piece; }
    void end(QStringView name)
    {
        flush();
        events += QStringLiteral("</") + name + QLatin1Char('>');
    }
    // Writes nothing when no text is waiting, so "[]" does not occur between adjacent tags.
    // Clearing keeps the text from being written again at the next tag.
    void flush()
    {
        if (!text.isEmpty())
            events += QLatin1Char('[') + text + QLatin1Char(']');
        text.clear();
    }
};

struct Outcome
{
    // True only if every piece was accepted and the end of the document as well. The events are
    // filled in either way and hold what was reported before a refusal.
    bool wellFormed = false;
    QString events;
};

// The document fed in pieces of `piece` bytes (all at once for 0).
Outcome read(const QByteArray &document, qsizetype piece)
{
    // Declared before the stream, which is given a reference to it, and therefore destroyed after
    // it.
    Recorder recorder;
    XMLEventStream<Recorder> stream(recorder);
    bool fed = true;
    if (piece == 0) {
        fed = stream.feed(document);
    } else {
        // Stops at the first refused piece. The last piece is cut to what is left: 10 bytes in
        // pieces of 3 are fed as 3, 3, 3 and 1.
        for (qsizetype at = 0; at < document.size() && fed; at += piece)
            fed = stream.feed(QByteArrayView(document).sliced(at, std::min(piece, document.size() - at)));
    }
    // The end has to be checked separately, because a document such as "<a><b></b>" is faultless
    // up to its last byte and only finish can tell that "a" was never closed. It is not called
    // after a refusal.
    const bool wellFormed = fed && stream.finish();
    recorder.flush();
    // Every refusal must come with a message. This is checked here, for all documents and cuts,
    // and ends the whole test run at once.
    if (!wellFormed && stream.errorString().isEmpty())
        qFatal("a refusal without a reason");
    return {wellFormed, recorder.events};
}

} // namespace

// Both tables of documents go through read(), which feeds each one whole and again in small
// pieces. The result must not depend on the cuts, since data from a network can be split at any
// byte.
class XMLEventStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void wellFormed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("events");
        // The mark, the declaration, the namespace attribute and the line ends outside the root
        // leave no trace in the events; the prefix stays part of the name.
        QTest::newRow("declaration, byte order mark, prefixes")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<D:a xmlns:D=\"DAV:\"><D:b>x</D:b></D:a>\n")
            << QStringLiteral("<D:a><D:b>[x]</D:b></D:a>");
        // Attributes are parsed but not reported. "<b/>" gives a start and an end, just like
        // "<b></b>".
        QTest::newRow("attributes, either quote, spaces around =")
            << QByteArray("<a x='1' y = \"a &amp; b &#60; '\" z=\"&gt;\"><b/></a>") << QStringLiteral("<a><b></b></a>");
        // Decimal 233 and hexadecimal E9 are the same é. U+1F600 lies beyond 16 bits and takes two
        // QChars.
        QTest::newRow("references") << QByteArray("<a>&lt;&gt;&amp;&apos;&quot; &#233;&#xE9;&#x1F600;</a>")
                                    << QStringLiteral("<a>[<>&'\" éé\U0001F600]</a>");
        // CR LF and a lone CR each become one LF. Fed byte by byte, the CR and its LF arrive in
        // separate calls and must still count as a single line end.
        QTest::newRow("line ends") << QByteArray("<a>1\r\n2\r3\n4\t</a>") << QStringLiteral("<a>[1\n2\n3\n4\t]</a>");
        QTest::newRow("UTF-8 text and names") << QByteArray("<n\xC3\xBC>\xE2\x82\xAC \xF0\x9F\x98\x80</n\xC3\xBC>")
                                              << QStringLiteral("<nü>[€ \U0001F600]</nü>");
        // The content of the CDATA section, "<c>", is dropped too, not delivered as text. What
        // surrounds these parts joins up to "123".
        QTest::newRow("comments, instructions and CDATA are left out")
            << QByteArray("<!-- a > b --><?pi x?><a>1<!--<b>-->2<![CDATA[<c>]]>3<?q ?></a><!-- end -->")
            << QStringLiteral("<a>[123]</a>");
        QTest::newRow("white space outside") << QByteArray(" \n<a>\n <b> x </b>\n</a>\n\n") << QStringLiteral("<a>[\n ]<b>[ x ]</b>[\n]</a>");
        QTest::newRow("end tag with space, > in text") << QByteArray("<a>b > c</a >") << QStringLiteral("<a>[b > c]</a>");
        // Within quotes neither ">" ends the tag nor "/" closes the element; only the final "/>"
        // does.
        QTest::newRow("quoted > and / in a tag") << QByteArray("<a v=\"x>/\"/>") << QStringLiteral("<a></a>");
    }

    // Cut anywhere (inside a reference, a UTF-8 sequence, a CR LF, a tag, "<!--"), a document
    // reads as it does whole.
    void wellFormed()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, events);
        // 0 feeds the document whole and 1 cuts at every byte; 2, 3 and 7 put the cuts at
        // different places within references and sequences, with several characters to a piece.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)}) {
            const Outcome outcome = read(document, piece);
            QVERIFY2(outcome.wellFormed, qPrintable(QStringLiteral("piece %1").arg(piece)));
            QCOMPARE(outcome.events, events);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Fed in pieces, this never reaches feed at all, so the refusal has to come from finish.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only white space") << QByteArray(" \n");
        QTest::newRow("mismatched") << QByteArray("<a><b></a></b>");
        QTest::newRow("unclosed") << QByteArray("<a><b></b>");
        QTest::newRow("cut in a tag") << QByteArray("<a><b x=\"1");
        QTest::newRow("end without start") << QByteArray("</a>");
        QTest::newRow("two colons") << QByteArray("<a:b:c/>");
        QTest::newRow("colon at the end") << QByteArray("<a:/>");
        QTest::newRow("name starts with a digit") << QByteArray("<1a/>");
        QTest::newRow("value without quotes") << QByteArray("<a x=1/>");
        QTest::newRow("attribute without space") << QByteArray("<a x=\"1\"y=\"2\"/>");
        QTest::newRow("< in a value") << QByteArray("<a x=\"<\"/>");
        QTest::newRow("< inside a tag") << QByteArray("<a <b>");
        QTest::newRow("unknown entity") << QByteArray("<a>&nbsp;</a>");
        QTest::newRow("unfinished reference") << QByteArray("<a>&amp</a>");
        QTest::newRow("reference to NUL") << QByteArray("<a>&#0;</a>");
        // 0x110000 is one more than the last code point, U+10FFFF.
        QTest::newRow("reference past Unicode") << QByteArray("<a>&#x110000;</a>");
        QTest::newRow("control character") << QByteArray("<a>\x01</a>");
        // C0 80 spells NUL in two bytes where one would do, which UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << QByteArray("<a>\xC0\x80</a>");
        QTest::newRow("lone continuation byte") << QByteArray("<a>\x80</a>");
        // ED A0 80 would decode to U+D800, half of a surrogate pair and not a character.
        QTest::newRow("surrogate in UTF-8") << QByteArray("<a>\xED\xA0\x80</a>");
        // E9 announces a sequence of three bytes, but the "t" after it is no continuation byte.
        QTest::newRow("Latin-1 byte") << QByteArray("<a>\xE9t\xE9</a>");
        QTest::newRow("cut inside a sequence") << QByteArray("<a>\xE2\x82");
        // All its bytes are ASCII, so the declared encoding is the only ground for refusal.
        QTest::newRow("another encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>");
        QTest::newRow("declaration not first") << QByteArray(" <?xml version=\"1.0\"?><a/>");
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>");
        QTest::newRow("text before the element") << QByteArray("x<a/>");
        QTest::newRow("text after the element") << QByteArray("<a/>x");
        QTest::newRow("second element") << QByteArray("<a/><b/>");
        QTest::newRow("CDATA outside") << QByteArray("<![CDATA[x]]><a/>");
        QTest::newRow("unclosed comment") << QByteArray("<a/><!-- x");
        QTest::newRow("a second byte order mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<a/>");
        // The length is given because the text contains NUL bytes, at the first of which
        // QByteArray would otherwise stop.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0a\0/\0>\0", 10);
    }

    void refused()
    {
        QFETCH(QByteArray, document);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(3)})
            QVERIFY2(!read(document, piece).wellFormed, qPrintable(QStringLiteral("piece %1").arg(piece)));
    }

    // A tag or a text that never ends is refused while it arrives, whatever the pieces.
    void endlessTokensAreRefused()
    {
        for (const QByteArray &opening : {QByteArray("<a><b x=\""), QByteArray("<a><!--"), QByteArray("<a><b>")}) {
            Recorder recorder;
            // Lowers the limit to 1000, so that a little filler is enough to pass it.
            XMLEventStream<Recorder> stream(recorder, 1000);
            bool fed = stream.feed(opening);
            const QByteArray filler(512, 'y');
            // Two fillers, 1024 bytes, already exceed the limit. The bound of 100 rounds, 51,200
            // bytes, ends the loop should the reader never refuse.
            for (int i = 0; i < 100 && fed; ++i)
                fed = stream.feed(filler);
            QVERIFY2(!fed, opening.constData());
            // Tells this refusal from one for bad syntax: nothing fed so far is malformed, it
            // merely does not end.
            QVERIFY(stream.isTooLong());
        }
    }
};

PELK_TEST_CLASS(XMLEventStreamTest)

#include "XMLEventStreamTest.moc"
