#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Remotes/RemoteAdapterDriver.h"
#include "Remotes/RemoteEntry.h"
#include "Remotes/RemoteFilesystemAdapter.h"
#include "Remotes/RemoteListing.h"
#include "Remotes/RemoteProtocol.h"
#include "Remotes/HtmlReferences.h"
#include "Remotes/RemoteAccount.h"
#include "Remotes/RemoteText.h"
#include "Remotes/UnixListing.h"
#include "Remotes/RemoteTransferProgress.h"

#include <QTest>

#include <limits>

using namespace Pelk;

namespace {

// Lists what it was given, whatever folder it is asked for.
class GivenListing : public RemoteFilesystemAdapter
{
public:
    explicit GivenListing(QList<RemoteListing> listings) : m_listings(std::move(listings)) {}
    QCoro::Task<QList<RemoteListing>> listRemote(QString, CancellationToken = {}) override { co_return m_listings; }

private:
    QList<RemoteListing> m_listings;
};

} // namespace

class RemoteValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row of a listing has the URL its own path makes, whether it is a member of the
    // listed folder (which share one location) or a path of another form.
    void listedRowsCarryTheirPathsURL_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("root") << "/";
        QTest::newRow("folder") << "/big";
        QTest::newRow("folder with characters URLs escape") << "/a b/50%/#x/ü?";
    }
    void listedRowsCarryTheirPathsURL()
    {
        QFETCH(QString, folder);
        const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
        QList<RemoteListing> listings;
        for (const QString &name : {QStringLiteral("plain.txt"), QStringLiteral("a b"), QStringLiteral("50%25"),
                                    QStringLiteral("#x"), QStringLiteral("q?y"), QStringLiteral("ü €"), QStringLiteral("..."),
                                    QStringLiteral("trailing ")})
            listings.append({prefix + name, name, 7, name.startsWith(QLatin1Char('a')), QDateTime::fromSecsSinceEpoch(1, Qt::UTC)});
        listings.append({QStringLiteral("/elsewhere/x"), QStringLiteral("x"), 1, false, std::nullopt});
        listings.append({prefix + QStringLiteral("/doubled"), QStringLiteral("doubled"), 1, false, std::nullopt});
        const QUuid id = QUuid::createUuid();
        RemoteAdapterDriver driver(QStringLiteral("pelk-test"), id, std::make_shared<GivenListing>(listings));
        ListingOptions options;
        options.showHidden = true;
        ListingStream stream = driver.list(driver.locationURL(folder), options);
        QList<FileEntry> entries;
        while (const std::optional<ListingEvent> event = blockingWait(stream.next())) {
            if (event->kind == ListingEvent::Kind::complete)
                entries = event->entries;
        }
        QCOMPARE(entries.size(), listings.size());
        for (qsizetype i = 0; i < listings.size(); ++i) {
            QCOMPARE(entries[i].url(), RemoteAdapterDriver::locationURL(QStringLiteral("pelk-test"), id, listings[i].path));
            QCOMPARE(entries[i], RemoteAdapterDriver::entry(QStringLiteral("pelk-test"), id, listings[i]));
        }
    }

    void listingsDifferInTheirDate()
    {
        RemoteListing a{QStringLiteral("/a"), QStringLiteral("a"), 3, false, std::nullopt};
        RemoteListing b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.modifiedDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    void entriesDifferInTheirLinkFlag()
    {
        RemoteEntry a;
        a.path = QStringLiteral("/a");
        a.name = QStringLiteral("a");
        RemoteEntry b = a;
        b.isSymlink = true;
        QVERIFY(a != b);
        QSet<RemoteEntry> set{a, b, a};
        QCOMPARE(set.size(), 2);
    }

    void protocolRawValues()
    {
        QCOMPARE(remoteProtocolFromRawValue(QStringLiteral("webdav")), std::optional(RemoteProtocol::webdav));
        QCOMPARE(remoteProtocolFromRawValue(QStringLiteral("SFTP")), std::nullopt);
        for (const RemoteProtocol kind :
             {RemoteProtocol::sftp, RemoteProtocol::ftp, RemoteProtocol::smb, RemoteProtocol::webdav, RemoteProtocol::s3})
            QCOMPARE(remoteProtocolFromRawValue(rawValue(kind)), std::optional(kind));
    }

    // A tool's answer is named by its first line that says anything.
    void firstLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank lines first") << QStringLiteral("\n\r  a b \nc") << QStringLiteral("  a b ");
        QTest::newRow("CRLF") << QStringLiteral("\r\n\nsecond\nthird") << QStringLiteral("second");
        QTest::newRow("only breaks") << QStringLiteral("\n\r\n") << QStringLiteral("\n\r\n");
        QTest::newRow("empty") << QString() << QString();
    }
    void firstLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RemoteText::firstLine(text), expected);
    }

    // A name in a sentence never breaks its line.
    void visibleText()
    {
        QCOMPARE(RemoteText::visible(QStringLiteral("a\nb\rc")), QStringLiteral("a\\nb\\rc"));
        QCOMPARE(RemoteText::visible(QString(QStringLiteral("x") + QChar(u'\0') + QChar(0x1b) + QChar(0x7f))),
                 QStringLiteral("x\\0\\x1b\\x7f"));
        QCOMPARE(RemoteText::visible(QStringLiteral("café/é")), QStringLiteral("café/é"));
    }

    // The one check of what the tool-driven kinds put on a command line or into a URL: what
    // could change what a tool does is refused before any tool starts.
    void accountValues_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("portAllowed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("name") << "files.example.org" << "ann" << false << false;
        QTest::newRow("address") << "127.0.0.1" << "ann.b@corp" << false << false;
        QTest::newRow("IPv6") << "::1" << "ann" << false << false;
        QTest::newRow("IPv6 in brackets") << "[fe80::1]" << "ann" << false << false;
        QTest::newRow("a path after the host") << "127.0.0.1:/etc/hostname" << "ann" << false << true;
        QTest::newRow("a port where none may be") << "nas:445" << "ann" << false << true;
        QTest::newRow("a port where one may be") << "nas:445" << "ann" << true << false;
        QTest::newRow("IPv6 and a port") << "[::1]:4451" << "ann" << true << false;
        QTest::newRow("a path where a port may be") << "nas:/share" << "ann" << true << true;
        QTest::newRow("an option") << "-oProxyCommand=x" << "ann" << false << true;
        QTest::newRow("a user as an option") << "nas" << "-oProxyCommand=x" << false << true;
        QTest::newRow("a blank") << "nas x" << "ann" << false << true;
        QTest::newRow("a line break") << "nas\nx" << "ann" << false << true;
        QTest::newRow("a line break in the user") << "nas" << "ann\nx" << false << true;
        QTest::newRow("a blank in the user") << "nas" << "ann x" << false << true;
        QTest::newRow("a colon in the user") << "nas" << "ann:x" << false << true;
        QTest::newRow("a slash") << "nas/x" << "ann" << false << true;
        QTest::newRow("an at sign") << "ann@nas" << "ann" << false << true;
        QTest::newRow("brackets around no address") << "[nas]" << "ann" << false << true;
        QTest::newRow("empty") << "" << "ann" << false << true;
    }
    void accountValues()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(bool, portAllowed);
        QFETCH(bool, refused);
        const std::optional<QString> problem = RemoteAccount::hostProblem(host, portAllowed) ? RemoteAccount::hostProblem(host, portAllowed)
                                                                                              : RemoteAccount::userProblem(user);
        QCOMPARE(problem.has_value(), refused);
        if (problem)
            QVERIFY2(!problem->contains(QLatin1Char('\n')), qPrintable(*problem));
    }

    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("value");
        QTest::newRow("plain") << "4096" << std::optional<qint64>(4096);
        QTest::newRow("signs") << "-1" << std::optional<qint64>(-1);
        QTest::newRow("plus") << "+12" << std::optional<qint64>(12);
        QTest::newRow("lowest") << "-9223372036854775808" << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("past the range") << "9223372036854775808" << std::optional<qint64>();
        QTest::newRow("a unit") << "12k" << std::optional<qint64>();
        QTest::newRow("a sign alone") << "+" << std::optional<qint64>();
        QTest::newRow("blanks") << " 1" << std::optional<qint64>();
        QTest::newRow("empty") << "" << std::optional<qint64>();
    }
    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, value);
        QCOMPARE(RemoteText::decimal(text), value);
    }

    // An error answer is shown by what it says in short, never as a whole page.
    void errorSummaries()
    {
        const QByteArray page = "<!DOCTYPE html><html><head><title>502 Bad Gateway</title><style>p{}</style></head>"
                                "<body><h1>Bad Gateway</h1><p>The proxy server received\n an invalid response.</p>"
                                + QByteArray(100000, 'x') + "</body></html>";
        QCOMPARE(RemoteText::errorSummary(page), QStringLiteral("502 Bad Gateway: The proxy server received an invalid response."));
        QCOMPARE(RemoteText::errorSummary("Conflict:\n  no parent"), QStringLiteral("Conflict: no parent"));
        QCOMPARE(RemoteText::errorSummary(QByteArray(5000, 'a'))->size(), 301);
        QCOMPARE(RemoteText::errorSummary("\xff\xfe"), std::nullopt);
        // Shown as text, a page's references are read as a browser reads them.
        QCOMPARE(RemoteText::errorSummary("<html><title>Caf&eacute; &amp; Bar</title><p>Zugriff verweigert f&uuml;r &lt;ann&gt;</p></html>"),
                 QStringLiteral("Café & Bar: Zugriff verweigert für <ann>"));
    }

    // Character references as a browser reads them: every named one HTML has, the legacy names
    // and numbers also without ";", numbers past Unicode as U+FFFD, 128 to 159 as Windows-1252.
    void htmlReferences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("a name") << "&ouml;" << "ö";
        QTest::newRow("a legacy name without ;") << "w&ouml rd" << "wö rd";
        QTest::newRow("no name without ;") << "&Abreve x" << "&Abreve x";
        QTest::newRow("a legacy name within a longer word") << "&notit; &notin;" << "¬it; ∉";
        QTest::newRow("two characters") << "&acE;" << QString::fromUtf8("\u223E\u0333");
        QTest::newRow("the longest name") << "&CounterClockwiseContourIntegral;" << "∳";
        QTest::newRow("upper case of a lower-case name") << "&OUML;&EURO;" << "ö€";
        QTest::newRow("case kept where both exist") << "&Ouml;&ouml;" << "Öö";
        QTest::newRow("decimal") << "&#246;&#246 &#x;" << "öö &#x;";
        QTest::newRow("hexadecimal") << "&#xF6;&#XF6&#x3c" << "öö<";
        QTest::newRow("Windows-1252 numbers") << "&#128;&#150;" << "€–";
        QTest::newRow("out of range") << "&#0;&#x110000;&#xD800;" << QString(3, QChar(0xFFFD));
        QTest::newRow("no reference") << "a & b &; &#; &unknown;" << "a & b &; &#; &unknown;";
    }
    void htmlReferences()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QCOMPARE(HtmlReferences::decoded(text), read);
    }

    // A long listing read against the names-only listing of the same folder: a name with a line
    // break, or one that looks like a whole listing line, never gives a row of its own.
    void crossCheckedListings_data()
    {
        QTest::addColumn<QStringList>("longLines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("dropped");
        const QString meta = QStringLiteral("-rw-r--r--    1 u        g              5 Jan  1 12:00 ");
        const QString fake = QStringLiteral("-rw-r--r--    1 root     root         999 Jan  1  2020 fake-injected");
        QTest::newRow("plain names") << QStringList{meta + "a", meta + "  two", meta + "c "}
                                     << QStringList{"a", "  two", "c "} << QStringList{"a", "  two", "c "} << 0;
        QTest::newRow("a line break") << QStringList{meta + "a", "b", meta + "c"} << QStringList{"a", "b", "c"}
                                      << QStringList{"c"} << 1;
        QTest::newRow("a forged line") << QStringList{meta + "x", fake, meta + "y"} << QStringList{"x", fake, "y"}
                                       << QStringList{"y"} << 2;
        QTest::newRow("a forged line naming a real file")
            << QStringList{meta + "fake-injected", meta + "x", fake} << QStringList{"fake-injected", "x", fake}
            << QStringList{"fake-injected"} << 2;
        QTest::newRow("a name made between the listings") << QStringList{meta + "a", meta + "new", meta + "b"}
                                                          << QStringList{"a", "b"} << QStringList{"a", "b"} << 1;
        QTest::newRow("a name ending in a line break") << QStringList{meta + "a", "", meta + "b"} << QStringList{"a", "", "b"}
                                                       << QStringList{"b"} << 1;
        QTest::newRow("dots and a total") << QStringList{"total 8", "drwxr-xr-x    2 u g 4096 Jan  1 12:00 .", meta + "a"}
                                          << QStringList{".", "a"} << QStringList{"a"} << 0;
        QTest::newRow("an unreadable name") << QStringList{meta + "caf\\351", meta + "b"} << QStringList{"caf\\351", "b"}
                                            << QStringList{"b"} << 1;
    }
    void crossCheckedListings()
    {
        QFETCH(QStringList, longLines);
        QFETCH(QStringList, names);
        QFETCH(QStringList, kept);
        QFETCH(int, dropped);
        const UnixListing::Checked checked = UnixListing::crossChecked(longLines, names, [](const QString &name) {
            return !name.contains(QLatin1Char('\\'));
        });
        QStringList found;
        for (const UnixListing::Line &line : checked.entries)
            found.append(line.name);
        QCOMPARE(found, kept);
        QCOMPARE(checked.dropped, dropped);
    }

    void fractionCompleted()
    {
        RemoteTransferProgress progress{QStringLiteral("/f"), 50, 200};
        QCOMPARE(progress.fractionCompleted(), std::optional(0.25));
        progress.bytesTransferred = 300;
        QCOMPARE(progress.fractionCompleted(), std::optional(1.0));
        progress.totalBytes = 0;
        QCOMPARE(progress.fractionCompleted(), std::nullopt);
        progress.totalBytes.reset();
        QCOMPARE(progress.fractionCompleted(), std::nullopt);
    }
};

PELK_TEST_CLASS(RemoteValuesTest)
#include "RemoteValuesTest.moc"
