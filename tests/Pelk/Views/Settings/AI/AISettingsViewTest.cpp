#include "TestRegistry.h"
#include "../SettingsTestSupport.h"
#include "../../../../PelkCore/AI/BedrockPeer.h"
#include "ScriptedHttpServer.h"
#include "SecretService.h"

#include "AI/AIKeychain.h"
#include "Models/AI/AIPreferences.h"
#include "Models/Connections/Discovery/AWSProfileDiscovery.h"
#include "Platform/BlockingWait.h"
#include "Views/Settings/AISettingsTexts.h"
#include "Views/Settings/AISettingsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

using namespace Pelk;
using namespace PelkTest;

Q_DECLARE_METATYPE(Pelk::AIProviderKind)

namespace {

const BedrockCredentials accepted{QStringLiteral("AKIDPELKTEST"), QStringLiteral("wJalr/K7MDENG+bPxRfiCYsecret"), std::nullopt};

// A static-key profile the peer accepts, one whose keys it refuses, and one set up only for
// single sign-on.
const QByteArray credentialsFile = "[work]\naws_access_key_id = AKIDPELKTEST\naws_secret_access_key = wJalr/K7MDENG+bPxRfiCYsecret\n"
                                   "[wrongkeys]\naws_access_key_id = AKIDOTHER\naws_secret_access_key = other\n";
const QByteArray configFile = "[profile sso]\nsso_start_url = https://example.awsapps.com/start\nsso_region = us-east-1\n"
                              "sso_account_id = 111122223333\nsso_role_name = Reader\nregion = eu-west-1\n";

void settle(const AIPreferences &prefs)
{
    QTRY_VERIFY_WITH_TIMEOUT(!prefs.isKeyringBusy(), 30000);
}

// A model server's listing at its path; while `down` is set it answers 503 instead.
ScriptedHttpServer::Script listing(const QByteArray &path, const QByteArray &body,
                                   std::shared_ptr<bool> down = std::make_shared<bool>(false))
{
    return [path, body, down](const ScriptedHttpServer::Request &request) {
        ScriptedHttpServer::Answer answer;
        answer.status = *down ? 503 : request.target == path ? 200 : 404;
        answer.body = answer.status == 200 ? body : QByteArray();
        return answer;
    };
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

QStringList itemTexts(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts << picker->itemText(i);
    return texts;
}

// Moves the picker to the row of that text with the keyboard, as a user does.
void pick(QComboBox *picker, const QString &text)
{
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Home);
    for (int i = 0; i < picker->count() && picker->currentText() != text; ++i)
        QTest::keyClick(picker, Qt::Key_Down);
    QCOMPARE(picker->currentText(), text);
}

void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// A Bedrock host that takes the listing request and answers only when told.
class HeldServer : public QObject
{
public:
    HeldServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { socket = m_server.nextPendingConnection(); });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void answer(const QByteArray &body)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
    }
    QPointer<QTcpSocket> socket;

private:
    QTcpServer m_server;
};

} // namespace

class AISettingsViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AWSProfileDiscovery> m_profiles;

    AISettingsView::Options localServers(const ScriptedHttpServer &ollama, const ScriptedHttpServer &llamaCpp)
    {
        AISettingsView::Options options;
        options.ollamaBase = ollama.url();
        options.llamaCppBase = llamaCpp.url();
        options.probeTimeoutMs = 10000; // servers that answer, on a machine that may be busy
        return options;
    }

    static AISettingsView::Options bedrockAt(const QUrl &endpoint)
    {
        AISettingsView::Options options;
        options.bedrockEndpoint = endpoint;
        return options;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!SecretService::start(&why))
            QSKIP(qPrintable(why));
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.aws"));
        writeFile(QDir::homePath() + QStringLiteral("/.aws/credentials"), credentialsFile);
        writeFile(QDir::homePath() + QStringLiteral("/.aws/config"), configFile);
    }

    void init()
    {
        resetStandardDefaults();
        for (AIProviderKind kind : allAIProviderKinds())
            blockingWait(AIKeychain::remove(kind));
        m_profiles = std::make_unique<AWSProfileDiscovery>(QDir::homePath() + QStringLiteral("/.aws/credentials"),
                                                           QDir::homePath() + QStringLiteral("/.aws/config"));
        blockingWait(m_profiles->refresh());
        QCOMPARE(m_profiles->profiles().size(), 3);
        AIPreferences::bedrockCredentialResolver = AIPreferences::resolverOver(*m_profiles);
    }

    void cleanup()
    {
        AIPreferences::bedrockCredentialResolver = nullptr;
        m_profiles.reset();
    }

    // Every control writes its preference: the user-defaults file, or the keyring for the key,
    // which is masked and never named anywhere else in the pane.
    void controlsWritePreferences()
    {
        AIPreferences prefs;
        settle(prefs);
        ScriptedHttpServer none(listing("/", {}));
        AISettingsView pane(prefs, *m_profiles, localServers(none, none));
        pane.show();

        auto *enabled = named<QCheckBox>(&pane, QStringLiteral("aiEnabled"));
        enabled->setFocus();
        QTest::keyClick(enabled, Qt::Key_Space);
        QVERIFY(prefs.enabled());
        QCOMPARE(writtenDefaults().value("pelk.ai.enabled").toBool(), true);

        auto *kind = named<QComboBox>(&pane, QStringLiteral("aiProviderKind"));
        QCOMPARE(itemTexts(kind), (QStringList{"Local (Ollama / llama.cpp)", "OpenAI-compatible", "Anthropic", "AWS Bedrock"}));
        pick(kind, QStringLiteral("Anthropic"));
        QCOMPARE(prefs.providerKind(), AIProviderKind::anthropic);
        QCOMPARE(writtenDefaults().value("pelk.ai.providerKind").toString(), QStringLiteral("anthropic"));

        auto *baseURL = named<QLineEdit>(&pane, QStringLiteral("aiBaseURL"));
        QCOMPARE(baseURL->placeholderText(), defaultBaseURL(AIProviderKind::anthropic));
        type(baseURL, QStringLiteral("https://gateway.example"));
        QCOMPARE(writtenDefaults().value("pelk.ai.baseURL").toString(), QStringLiteral("https://gateway.example"));
        type(named<QLineEdit>(&pane, QStringLiteral("aiModel")), QStringLiteral("claude-x"));
        QCOMPARE(writtenDefaults().value("pelk.ai.model").toString(), QStringLiteral("claude-x"));

        auto *key = named<QLineEdit>(&pane, QStringLiteral("aiApiKey"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QCOMPARE(key->placeholderText(), QStringLiteral("sk-ant-…"));
        const QString secret = QStringLiteral("sk-ant-secret-4242");
        type(key, secret);
        settle(prefs);
        QCOMPARE(prefs.apiKey(), secret);
        QCOMPARE(blockingWait(AIKeychain::get(AIProviderKind::anthropic)), secret);
        QVERIFY(!QJsonDocument(writtenDefaults()).toJson().contains(secret.toUtf8()));
        QCOMPARE(key->accessibleName(), QStringLiteral("API Key"));
        QVERIFY(key->toolTip().isEmpty());
        for (const QLabel *label : pane.findChildren<QLabel *>())
            QVERIFY2(!label->text().contains(secret), qPrintable(label->objectName()));
        QCOMPARE(pane.statusText(), QStringLiteral("Connected — Anthropic"));

        pick(kind, QStringLiteral("AWS Bedrock"));
        type(named<QLineEdit>(&pane, QStringLiteral("aiBedrockRegion")), QStringLiteral("eu-west-2"));
        QCOMPARE(writtenDefaults().value("pelk.ai.bedrock.region").toString(), QStringLiteral("eu-west-2"));
        auto *profile = named<QComboBox>(&pane, QStringLiteral("aiBedrockProfile"));
        QCOMPARE(itemTexts(profile), (QStringList{"(pick a profile)", "work", "wrongkeys"}));
        pick(profile, QStringLiteral("work"));
        QCOMPARE(writtenDefaults().value("pelk.ai.bedrock.profile").toString(), QStringLiteral("work"));
        pick(profile, QStringLiteral("(pick a profile)"));
        QCOMPARE(prefs.bedrockProfile(), QString());
    }

    void statusLine_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<AIProviderKind>("kind");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("expected");
        const QString bedrockModel = defaultModel(AIProviderKind::bedrock);
        QTest::newRow("off, local") << false << AIProviderKind::local << "" << "" << "" << "" << "us-east-1"
                                    << "Not connected — start Ollama or llama.cpp on this machine";
        QTest::newRow("local") << true << AIProviderKind::local << "" << "" << "" << "" << "us-east-1"
                               << "Connected — Local · llama3.2:3b";
        QTest::newRow("local, model override") << true << AIProviderKind::local << "" << "qwen2" << "" << "" << "us-east-1"
                                               << "Connected — Local · qwen2";
        QTest::newRow("OpenAI-compatible, no key") << true << AIProviderKind::openAICompatible << "" << "" << "" << "" << ""
                                                   << "Not connected — fill in API key below";
        QTest::newRow("OpenAI-compatible, key, model not named")
            << true << AIProviderKind::openAICompatible << "" << "gpt-x" << "sk-1" << "" << "" << "Connected — OpenAI-compatible";
        QTest::newRow("key over http to another host") << true << AIProviderKind::anthropic << "http://ai.example:8080" << ""
                                                       << "sk-ant-1" << "" << "" << "Not connected — use an https base URL";
        QTest::newRow("key over http to loopback") << true << AIProviderKind::openAICompatible << "http://127.0.0.1:9" << ""
                                                   << "sk-2" << "" << "" << "Connected — OpenAI-compatible";
        QTest::newRow("Bedrock") << true << AIProviderKind::bedrock << "" << "" << "" << "work" << "eu-west-2"
                                 << "Connected — Bedrock · work@eu-west-2 · " + bedrockModel;
        QTest::newRow("Bedrock, empty region") << true << AIProviderKind::bedrock << "" << "" << "" << "work" << ""
                                               << "Not connected — pick an AWS profile below";
        QTest::newRow("Bedrock, single sign-on profile") << true << AIProviderKind::bedrock << "" << "" << "" << "sso" << "us-east-1"
                                                         << "Not connected — pick an AWS profile below";
        QTest::newRow("off, Bedrock") << false << AIProviderKind::bedrock << "" << "" << "" << "work" << "us-east-1"
                                      << "Not connected — pick an AWS profile below";
    }

    void statusLine()
    {
        QFETCH(bool, on);
        QFETCH(AIProviderKind, kind);
        QFETCH(QString, baseURL);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(QString, profile);
        QFETCH(QString, region);
        QFETCH(QString, expected);
        AIPreferences prefs;
        AISettingsView pane(prefs, *m_profiles);
        prefs.setProviderKind(kind);
        prefs.setEnabled(on);
        prefs.setBaseURLOverride(baseURL);
        prefs.setModelOverride(model);
        prefs.setBedrockProfile(profile);
        prefs.setBedrockRegion(region);
        if (!key.isEmpty())
            prefs.setApiKey(key);
        settle(prefs);
        QCOMPARE(pane.statusText(), expected);
        const bool connected = expected.startsWith(QStringLiteral("Connected"));
        QCOMPARE(prefs.isConfigured(), connected);
        QCOMPARE(named<QLabel>(&pane, QStringLiteral("aiStatusSymbol"))->accessibleName(),
                 connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"));
    }

    // The probe fills the picker (the master switch off does not stop it); its default row
    // clears the override, a stored override that matches nothing stays stored.
    void localPickerFillsFromProbe()
    {
        const auto down = std::make_shared<bool>(false);
        ScriptedHttpServer ollama(listing("/api/tags", R"({"models": [{"name": "z"}, {"name": "a"}]})", down));
        ScriptedHttpServer llamaCpp(listing("/v1/models", R"({"data": [{"id": "b"}, {"id": "A"}]})", down));
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::local);
        prefs.setModelOverride(QStringLiteral("gone:1b"));
        AISettingsView pane(prefs, *m_profiles, localServers(ollama, llamaCpp));
        QSignalSpy finished(&pane, &AISettingsView::localDetectionFinished);
        pane.show();
        QVERIFY(pane.isDetectingLocal());
        QVERIFY(finished.wait(10000));
        QCOMPARE(pane.statusText(), QStringLiteral("Not connected — start Ollama or llama.cpp on this machine"));
        auto *picker = named<QComboBox>(&pane, QStringLiteral("aiModelPicker"));
        QVERIFY(picker->isVisible());
        QVERIFY(!named<QLineEdit>(&pane, QStringLiteral("aiModel"))->isVisible());
        QVERIFY(!named<QWidget>(&pane, QStringLiteral("aiNoLocalNotice"))->isVisible());
        QCOMPARE(itemTexts(picker), (QStringList{"(default — llama3.2:3b)", "llama.cpp · A", "llama.cpp · b", "Ollama · a",
                                                 "Ollama · z"}));
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(prefs.modelOverride(), QStringLiteral("gone:1b"));

        pick(picker, QStringLiteral("Ollama · a"));
        QCOMPARE(prefs.modelOverride(), QStringLiteral("a"));
        QCOMPARE(writtenDefaults().value("pelk.ai.model").toString(), QStringLiteral("a"));
        QCOMPARE(prefs.baseURLOverride(), QString()); // the endpoint stays as it was
        pick(picker, QStringLiteral("(default — llama3.2:3b)"));
        QCOMPARE(prefs.modelOverride(), QString());

        // The refresh button probes again; with nothing answering, the field and the notice.
        *down = true;
        auto *refresh = named<QToolButton>(&pane, QStringLiteral("aiRefreshModels"));
        QCOMPARE(refresh->toolTip(), QStringLiteral("Re-probe localhost for installed models"));
        refresh->setFocus();
        QTest::keyClick(refresh, Qt::Key_Space);
        QVERIFY(finished.wait(10000));
        QVERIFY(pane.detectedLocal().isEmpty());
        QVERIFY(named<QLineEdit>(&pane, QStringLiteral("aiModel"))->isVisible());
        QVERIFY(named<QWidget>(&pane, QStringLiteral("aiNoLocalNotice"))->isVisible());
    }

    // Only static-key profiles are offered; each choice lists its own models, or says why not.
    void bedrockListsPerProfile()
    {
        BedrockPeer peer(accepted);
        QVERIFY2(peer.isRunning(), "python3-botocore peer did not start (scripts/packages/test/ai.txt)");
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::bedrock);
        AISettingsView pane(prefs, *m_profiles, bedrockAt(peer.url()));
        QSignalSpy finished(&pane, &AISettingsView::bedrockListingFinished);
        pane.show();
        auto *refresh = named<QToolButton>(&pane, QStringLiteral("aiRefreshModels"));
        QVERIFY(!refresh->isEnabled()); // no profile yet
        QVERIFY(!named<QWidget>(&pane, QStringLiteral("aiNoProfilesNotice"))->isVisible());

        pick(named<QComboBox>(&pane, QStringLiteral("aiBedrockProfile")), QStringLiteral("work"));
        QVERIFY(pane.isBedrockListing());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(finished.wait(20000));
        QVERIFY(refresh->isEnabled());
        auto *picker = named<QComboBox>(&pane, QStringLiteral("aiModelPicker"));
        QCOMPARE(itemTexts(picker), (QStringList{AISettingsTexts::defaultModelRow(AIProviderKind::bedrock), "Anthropic · claude Haiku",
                                                 "Anthropic · Claude Sonnet", "Meta · Llama 3"}));
        pick(picker, QStringLiteral("Meta · Llama 3"));
        QCOMPARE(prefs.modelOverride(), QStringLiteral("meta.llama3"));
        QVERIFY(peer.requests().last().value("verified").toBool());

        // Keys the peer refuses: its 403 as the notice, the list emptied.
        pick(named<QComboBox>(&pane, QStringLiteral("aiBedrockProfile")), QStringLiteral("wrongkeys"));
        QVERIFY(finished.wait(20000));
        QVERIFY(pane.bedrockModels().isEmpty());
        QVERIFY(named<QWidget>(&pane, QStringLiteral("aiBedrockErrorNotice"))->isVisible());
        QVERIFY2(named<QLabel>(&pane, QStringLiteral("aiBedrockError"))->text().startsWith(QStringLiteral("HTTP 403: ")),
                 qPrintable(named<QLabel>(&pane, QStringLiteral("aiBedrockError"))->text()));

        // A stored single sign-on profile: not offered, nothing sent, the missing-credentials text.
        const qsizetype sent = peer.requests().size();
        prefs.setBedrockProfile(QStringLiteral("sso"));
        QCOMPARE(named<QComboBox>(&pane, QStringLiteral("aiBedrockProfile"))->currentIndex(), -1);
        QCOMPARE(pane.bedrockListError(),
                 std::optional(QStringLiteral("Profile 'sso' has no static credentials. SSO-only profiles aren't usable here yet.")));
        QCOMPARE(peer.requests().size(), sent);

        // Bedrock, local, Bedrock: listed again on the way back, and kept meanwhile.
        prefs.setBedrockProfile(QStringLiteral("work"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(pane.bedrockModels().size(), 3);
        prefs.setProviderKind(AIProviderKind::local);
        QCOMPARE(pane.bedrockModels().size(), 3);
        prefs.setProviderKind(AIProviderKind::bedrock);
        QVERIFY(finished.wait(20000));
        QCOMPARE(peer.requests().size(), sent + 2);
        QVERIFY(!pane.bedrockListError());
    }

    // A listing that a newer choice replaced writes nothing when its answer comes: the models
    // shown belong to the profile shown.
    void replacedListingWritesNothing()
    {
        HeldServer held;
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::bedrock);
        AISettingsView pane(prefs, *m_profiles, bedrockAt(held.url()));
        QSignalSpy dropped(&pane, &AISettingsView::bedrockListingDropped);
        pane.show();
        prefs.setBedrockProfile(QStringLiteral("work"));
        QTRY_VERIFY_WITH_TIMEOUT(held.socket && held.socket->bytesAvailable() > 0, 10000);
        QVERIFY(pane.isBedrockListing());

        prefs.setBedrockProfile(QStringLiteral("sso"));
        QVERIFY(!pane.isBedrockListing());
        held.answer(R"({"modelSummaries": [{"modelId": "m", "modelName": "M", "providerName": "P",
                       "inputModalities": ["TEXT"], "outputModalities": ["TEXT"]}]})");
        QVERIFY(dropped.wait(10000));
        QVERIFY(pane.bedrockModels().isEmpty());
        QCOMPARE(pane.bedrockListError(),
                 std::optional(QStringLiteral("Profile 'sso' has no static credentials. SSO-only profiles aren't usable here yet.")));
        QVERIFY(!named<QComboBox>(&pane, QStringLiteral("aiModelPicker"))->isVisible());
    }

    // Nothing leaves the machine only while the local endpoint is this machine.
    void localPromiseNamesTheHost_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("host");
        QTest::newRow("default") << "" << "";
        QTest::newRow("localhost") << "http://localhost:11434" << "";
        QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << "";
        QTest::newRow("another machine") << "http://10.1.2.3:11434" << "10.1.2.3";
        QTest::newRow("a name, not localhost") << "http://gpu-box.lan:11434" << "gpu-box.lan";
        QTest::newRow("not a URL: the default") << "gpu box" << "";
    }

    void localPromiseNamesTheHost()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, host);
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::local);
        AISettingsView pane(prefs, *m_profiles);
        type(named<QLineEdit>(&pane, QStringLiteral("aiBaseURL")), endpoint);
        QCOMPARE(prefs.baseURLOverride(), endpoint);
        const QString caption = named<QLabel>(&pane, QStringLiteral("aiLocalCaption"))->text();
        const QString privacy = named<QLabel>(&pane, QStringLiteral("aiPrivacy"))->text();
        if (host.isEmpty()) {
            QVERIFY(caption.endsWith(QStringLiteral("no data leaves localhost.")));
            QVERIFY(privacy.endsWith(QStringLiteral("nothing leaves localhost.")));
        } else {
            QVERIFY2(!caption.contains(QStringLiteral("localhost")) && caption.contains(host), qPrintable(caption));
            QVERIFY2(!privacy.contains(QStringLiteral("localhost")) && privacy.contains(host), qPrintable(privacy));
        }
    }

    // Hiding the pane cancels its probe: nothing is written when the servers answer late.
    void hidingCancelsTheProbe()
    {
        ScriptedHttpServer silent([](const ScriptedHttpServer::Request &) {
            ScriptedHttpServer::Answer answer;
            answer.silent = true;
            return answer;
        });
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::local);
        AISettingsView::Options options = localServers(silent, silent);
        options.probeTimeoutMs = LocalAIDetector::defaultTimeoutMs;
        AISettingsView pane(prefs, *m_profiles, options);
        QSignalSpy finished(&pane, &AISettingsView::localDetectionFinished);
        pane.show();
        QVERIFY(pane.isDetectingLocal());
        pane.hide();
        QVERIFY(!pane.isDetectingLocal());
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests.size(), 2, 10000);
        // Shown again, it probes afresh and that run writes.
        pane.show();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(pane.detectedLocal().isEmpty());
    }

    // A key the keyring refuses: the reason under the field, and no "Connected". Locks the
    // keyring, so it runs last.
    void keyStoreFailureShowsUnderTheKey()
    {
        QVERIFY(SecretService::lockDefaultCollection());
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::openAICompatible);
        prefs.setEnabled(true);
        settle(prefs);
        AISettingsView pane(prefs, *m_profiles);
        pane.show();
        auto *error = named<QLabel>(&pane, QStringLiteral("aiKeyStoreError"));
        QVERIFY(!error->isVisible());
        type(named<QLineEdit>(&pane, QStringLiteral("aiApiKey")), QStringLiteral("sk-refused"));
        settle(prefs);
        QVERIFY(error->isVisible());
        QVERIFY2(error->text().startsWith(QStringLiteral("Couldn't store the key in the keyring: ")), qPrintable(error->text()));
        QVERIFY(!error->text().contains(QStringLiteral("sk-refused")));
        QCOMPARE(pane.statusText(), QStringLiteral("Not connected — fill in API key below"));
    }
};

PELK_TEST_CLASS(AISettingsViewTest)

#include "AISettingsViewTest.moc"
