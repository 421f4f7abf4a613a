/*
 * Checks how dragged tabs, panes and SSH hosts are written to JSON and mime data and read back.
 * Readers return an optional that is empty when a required key is missing or has the wrong type.
 * For tabs and hosts the mime data also carries a plain form, a URL or a text, that other programs
 * can use; a plain URL alone is not accepted as a tab.
 */
#include "TestRegistry.h"

#include "Models/Panes/DragPayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

using namespace Pelk;

namespace {
// Sorted, so a comparison does not depend on the order in which the keys were written. Text that
// is not a JSON object gives an empty list.
QStringList keysOf(const QByteArray &json)
{
    QStringList keys = QJsonDocument::fromJson(json).object().keys();
    keys.sort();
    return keys;
}

// Fixed identifiers let the tests spell out the exact text expected in the JSON.
const QUuid tabID = QUuid(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
const QUuid paneID = QUuid(QStringLiteral("8D3C9E2A-0B55-4E3E-9F0B-6B1B5E0C7A11"));
} // namespace

// The drag payloads as they travel: their JSON, their pasteboard types and what reads back.
class DragPayloadsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabPayloadRoundTripsWithExactlyItsKeys()
    {
        const TabPayload payload{tabID, paneID, QUrl::fromLocalFile(QStringLiteral("/home/u/My Files"))};
        const QByteArray json = DragPayloads::toJson(payload);
        QCOMPARE(keysOf(json), (QStringList{"id", "paneID", "url"}));
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // The identifier is written in upper case without braces, whereas QUuid::toString() by
        // default gives lower case with braces.
        QCOMPARE(object.value(QStringLiteral("id")).toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        // The URL is written in its encoded form, so the space in the folder name becomes %20.
        QCOMPARE(object.value(QStringLiteral("url")).toString(), QStringLiteral("file:///home/u/My%20Files"));
        // The JSON is compact and fits on one line.
        QVERIFY(!json.contains('\n'));
        QCOMPARE(DragPayloads::tabPayloadFromJson(json), std::optional<TabPayload>(payload));
    }

    void panePayloadRoundTripsWithExactlyItsKey()
    {
        const PaneDragPayload payload{paneID};
        const QByteArray json = DragPayloads::toJson(payload);
        QCOMPARE(keysOf(json), QStringList{"paneID"});
        QCOMPARE(DragPayloads::panePayloadFromJson(json), std::optional<PaneDragPayload>(payload));
    }

    void hostPayloadIsTheAliasAlone()
    {
        const QByteArray json = DragPayloads::toJson(SSHHostPayload{QStringLiteral("build-box")});
        // The whole text is compared, so an added key or a single space would fail this check.
        QCOMPARE(json, QByteArray("{\"alias\":\"build-box\"}"));
        // A key that the payload does not know, here the port, is skipped and does not make it
        // invalid.
        QCOMPARE(DragPayloads::sshHostPayloadFromJson("{\"alias\":\"db\",\"port\":22}")->alias, QStringLiteral("db"));
        QVERIFY(!DragPayloads::sshHostPayloadFromJson("{\"host\":\"db\"}"));
    }

    void incompleteOrMistypedPayloadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isTab"); // else a pane payload
        // The text holds a valid identifier, but under "id"; a pane is accepted by its "paneID"
        // alone.
        QTest::newRow("pane without paneID") << QByteArray("{\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"}") << false;
        QTest::newRow("pane id not a UUID") << QByteArray("{\"paneID\":\"pane-1\"}") << false;
        // A number is refused and not converted to text.
        QTest::newRow("pane id a number") << QByteArray("{\"paneID\":7}") << false;
        QTest::newRow("tab without url")
            << QByteArray("{\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"paneID\":\"8D3C9E2A-0B55-4E3E-9F0B-6B1B5E0C7A11\"}")
            << true;
        QTest::newRow("tab without paneID")
            << QByteArray("{\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"url\":\"file:///tmp\"}") << true;
        QTest::newRow("tab url not text")
            << QByteArray("{\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\",\"paneID\":\"8D3C9E2A-0B55-4E3E-9F0B-6B1B5E0C7A11\",\"url\":1}")
            << true;
        // An array that contains the word "paneID" is still no object with such a key.
        QTest::newRow("not an object") << QByteArray("[\"paneID\"]") << false;
        QTest::newRow("not JSON") << QByteArray("paneID") << false;
    }

    void incompleteOrMistypedPayloadsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isTab);
        // The row decides which reader gets the text, since what is required differs between tabs
        // and panes.
        if (isTab)
            QVERIFY(!DragPayloads::tabPayloadFromJson(json));
        else
            QVERIFY(!DragPayloads::panePayloadFromJson(json));
    }

    void otherKeysAndEscapedSlashesAreRead()
    {
        const auto payload = DragPayloads::tabPayloadFromJson(
            "{\"url\":\"file:\\/\\/\\/tmp\",\"extra\":true,\"paneID\":\"8d3c9e2a-0b55-4e3e-9f0b-6b1b5e0c7a11\",\"id\":\"3F2504E0-4F89-11D3-9A0C-0305E82C3301\"}");
        QVERIFY(payload);
        QCOMPARE(payload->paneID, paneID);
        QCOMPARE(payload->url, QUrl::fromLocalFile(QStringLiteral("/tmp")));
    }

    void payloadsDifferingOnlyInLocationDiffer()
    {
        const TabPayload a{tabID, paneID, QUrl::fromLocalFile(QStringLiteral("/a"))};
        const TabPayload b{tabID, paneID, QUrl::fromLocalFile(QStringLiteral("/b"))};
        // Both identifiers are the same here, so the location must take part in the comparison.
        QVERIFY(a != b);
        QVERIFY(a == TabPayload(a));
    }

    void outsideTheApplicationATabIsItsFolderAndAHostItsAlias()
    {
        const TabPayload tab{tabID, paneID, QUrl::fromLocalFile(QStringLiteral("/srv/data"))};
        // The caller owns the returned mime data, hence the unique_ptr.
        std::unique_ptr<QMimeData> mime(DragPayloads::mimeData(tab));
        QCOMPARE(mime->urls(), QList<QUrl>{tab.url});
        // The same mime data serves both sides: other programs take the URL, while this reader
        // gets the full tab back, identifiers included.
        QCOMPARE(DragPayloads::tabPayload(mime.get()), std::optional<TabPayload>(tab));
        // A plain URL never turns back into a tab.
        QMimeData urlsOnly;
        urlsOnly.setUrls({tab.url});
        QVERIFY(!DragPayloads::tabPayload(&urlsOnly));

        std::unique_ptr<QMimeData> host(DragPayloads::mimeData(SSHHostPayload{QStringLiteral("db")}));
        QCOMPARE(host->text(), QStringLiteral("db"));
        QCOMPARE(DragPayloads::sshHostPayload(host.get())->alias, QStringLiteral("db"));
        // Each kind of payload is told apart in the mime data, so a dragged host is not mistaken
        // for a pane.
        QVERIFY(!DragPayloads::panePayload(host.get()));
    }
};

PELK_TEST_CLASS(DragPayloadsTest)
#include "DragPayloadsTest.moc"
