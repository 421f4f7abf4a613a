/*
 * Tests AIPreferences against a real Secret Service keyring, checking its results from outside
 * through secret-tool, the settings and the files on disk. Keyring work goes on in the background,
 * so where a check depends on it the test first waits for isKeyringBusy() to turn false. Settings,
 * keyring items and the static Bedrock resolver outlive a single test, so the first class clears
 * them before each one. The second class has no such setup and expects storing a key to fail.
 */
#include "TestRegistry.h"
#include "SecretService.h"
#include "TempTree.h"

#include "AI/AIKeychain.h"
#include "AI/BedrockSummariser.h"
#include "AI/HTTPAISummariser.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/BlockingWait.h"
#include "Platform/UserDefaults.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace Pelk;
using namespace PelkTest;

namespace {

// What the keyring holds for a kind, read with secret-tool; none when there is no item.
std::optional<QString> lookup(AIProviderKind kind)
{
    QByteArray output;
    // A non-zero exit counts as no item, whatever the cause, so the collection must be unlocked
    // before nullopt can be read as "nothing stored".
    if (runTool(QStringLiteral("/usr/bin/secret-tool"),
                {QStringLiteral("lookup"), QStringLiteral("server"), AIKeychain::service, QStringLiteral("user"), rawValue(kind)},
                &output)
        != 0)
        return std::nullopt;
    // The output is not trimmed, so comparisons cover the stored text exactly, non-ASCII
    // characters included.
    return QString::fromUtf8(output);
}

// Spins the event loop until the keyring work is over. The QTRY macro returns from this helper,
// not from its caller: after a timeout the failure is recorded, but by default the calling test
// runs on.
void settle(const AIPreferences &prefs)
{
    QTRY_VERIFY_WITH_TIMEOUT(!prefs.isKeyringBusy(), 30000);
}

// Held as an optional so that the resolver in overrides() can return either this or nullopt from
// one conditional expression.
const std::optional<BedrockCredentials> someKeys = BedrockCredentials{QStringLiteral("AK"), QStringLiteral("SK"), std::nullopt};

// Files under ~/.config/Pelk that hold the text.
QStringList filesHolding(const QString &text)
{
    QStringList found;
    QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Pelk"),
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Searches the raw bytes for the text's UTF-8 form. A file that cannot be opened is passed
        // over, not reported.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            found << file.fileName();
    }
    return found;
}

// A Secret Service secret: session, parameters, value, content type.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order written here is the wire order, and QtDBus derives the type's D-Bus signature from it:
// object path, two byte arrays, string. Changing a field's type or place makes the service refuse
// the call.
QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Must read in the order the other operator writes. The tests only send a Secret, but
// qDBusRegisterMetaType needs both operators.
const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Unlocks the login collection with its password, as the desktop's login does (gnome-keyring's
// own interface: the standard Unlock would ask through a prompt, and there is no display).
bool unlockLoginCollection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("OpenSession"));
    // With "plain" the secret crosses the bus unencrypted, which is why the Secret below can carry
    // the password as it is and leave its parameters empty. The second argument has to be a D-Bus
    // variant, hence the QDBusVariant wrapper.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    // A good reply holds two values, the algorithm's output and the session's path; the path, at
    // index 1, is used below.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return false;
    // Has to run before a Secret is sent: QtDBus cannot marshal a type it has no registered
    // operators for. Registering again on a later call does no harm.
    qDBusRegisterMetaType<Secret>();
    // The value must be the password the login collection was created with, or the unlock is
    // refused.
    const Secret secret{opened.arguments().at(1).value<QDBusObjectPath>(), {}, "test-keyring-pw",
                        QStringLiteral("text/plain")};
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"), QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))
           << QVariant::fromValue(secret);
    return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template and has to be
// used at global scope.
Q_DECLARE_METATYPE(Secret)

class AIPreferencesTest : public QObject
{
    Q_OBJECT
    UserDefaults &defaults() { return UserDefaults::standard(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // A skip in initTestCase skips the whole class, so a machine where the service cannot
        // start reports the reason instead of a row of failures.
        if (!SecretService::start(&why))
            QSKIP(qPrintable(why));
    }

    // Each test starts with nothing stored.
    void init()
    {
        for (const QString &key : defaults().keys())
            defaults().remove(key);
        // Goes through each kind because keys are stored per kind, and waits for each removal so
        // that none can still be running when the test stores its own key.
        for (AIProviderKind kind : allAIProviderKinds())
            blockingWait(AIKeychain::remove(kind));
        // The resolver is static: one set by a test that failed halfway would otherwise still
        // answer in the next.
        AIPreferences::bedrockCredentialResolver = nullptr;
    }

    void nothingStored()
    {
        AIPreferences prefs;
        settle(prefs);
        QVERIFY(!prefs.enabled());
        QCOMPARE(prefs.providerKind(), AIProviderKind::openAICompatible);
        QVERIFY(prefs.baseURLOverride().isEmpty());
        QVERIFY(prefs.modelOverride().isEmpty());
        QVERIFY(prefs.bedrockProfile().isEmpty());
        QVERIFY(prefs.apiKey().isEmpty());
        QCOMPARE(prefs.bedrockRegion(), QStringLiteral("us-east-1"));
        QVERIFY(!prefs.summariser());
        QVERIFY(!prefs.isConfigured());
        // An unknown kind reads as the default and is left as written.
        defaults().setString(QStringLiteral("pelk.ai.providerKind"), QStringLiteral("Local"));
        AIPreferences again;
        QCOMPARE(again.providerKind(), AIProviderKind::openAICompatible);
        QCOMPARE(defaults().stringValue(QStringLiteral("pelk.ai.providerKind")), QStringLiteral("Local"));
        // Lets this object's keyring work end before the next test's init() starts removing items.
        settle(again);
    }

    void localNeedsNoKey()
    {
        AIPreferences prefs;
        prefs.setProviderKind(AIProviderKind::local);
        prefs.setEnabled(true);
        settle(prefs);
        QVERIFY(prefs.isConfigured());
        const auto http = std::dynamic_pointer_cast<HTTPAISummariser>(prefs.summariser());
        QVERIFY(http);
        QCOMPARE(http->baseURL(), QUrl(QStringLiteral("http://127.0.0.1:11434")));
        QCOMPARE(http->model(), QStringLiteral("llama3.2:3b"));
        // No key was typed, yet the provider carries this fixed one.
        QCOMPARE(http->apiKey(), QStringLiteral("local"));
        QVERIFY(defaults().boolValue(QStringLiteral("pelk.ai.enabled")));
        // Assigning the current value still rebuilds.
        const auto before = prefs.summariser();
        prefs.setEnabled(true);
        // The variable before keeps the old provider alive, so the new one cannot take the same
        // address and the pointer comparison is reliable.
        QVERIFY(prefs.summariser() != before);
    }

    // A key is stored per kind as typed (the last edit wins), read back on a switch without
    // being written again, and removed when emptied; none is written to a settings file.
    void keysPerKind()
    {
        const QString key = QStringLiteral("sk-ünïcode-123");
        {
            AIPreferences prefs;
            prefs.setEnabled(true);
            settle(prefs);
            QVERIFY(!prefs.summariser());
            // No wait between the three edits, so their stores may overlap; the keyring must still
            // end up with the full key and not with "s" or "sk-".
            for (const QString &typed : {QStringLiteral("s"), QStringLiteral("sk-"), key})
                prefs.setApiKey(typed);
            settle(prefs);
            QCOMPARE(lookup(AIProviderKind::openAICompatible), std::optional(key));
            QVERIFY(prefs.isConfigured());
            QCOMPARE(std::dynamic_pointer_cast<HTTPAISummariser>(prefs.summariser())->apiKey(), key);

            prefs.setProviderKind(AIProviderKind::anthropic);
            settle(prefs);
            QVERIFY(prefs.apiKey().isEmpty());
            QVERIFY(!prefs.isConfigured());
            // The switch must not carry the first kind's key over to the new kind's item.
            QCOMPARE(lookup(AIProviderKind::anthropic), std::nullopt);
            prefs.setApiKey(QStringLiteral("sk-ant"));
            settle(prefs);
            QCOMPARE(lookup(AIProviderKind::anthropic), std::optional(QStringLiteral("sk-ant")));
            QCOMPARE(lookup(AIProviderKind::openAICompatible), std::optional(key));

            prefs.setProviderKind(AIProviderKind::openAICompatible);
            settle(prefs);
            QCOMPARE(prefs.apiKey(), key);
            QVERIFY(prefs.isConfigured());
            // Pending settings have to reach the disk first; otherwise the search could find
            // nothing merely because nothing was written yet.
            defaults().flush();
            QCOMPARE(filesHolding(key), QStringList());
        }
        // A new object reads the stored kind's key.
        AIPreferences later;
        settle(later);
        QCOMPARE(later.apiKey(), key);
        QVERIFY(later.isConfigured());
        // Emptying the key deletes the current kind's item only: the anthropic key is still found
        // at the end.
        later.setApiKey(QString());
        settle(later);
        QCOMPARE(lookup(AIProviderKind::openAICompatible), std::nullopt);
        QVERIFY(!later.isConfigured());
        QCOMPARE(lookup(AIProviderKind::anthropic), std::optional(QStringLiteral("sk-ant")));
    }

    // A key left in the settings by an older version moves to the keyring and leaves the
    // settings; with a key already in the keyring it is left alone.
    void legacyKeyMoves()
    {
        defaults().setString(QStringLiteral("pelk.ai.apiKey"), QStringLiteral("sk-legacy"));
        {
            AIPreferences prefs;
            settle(prefs);
            QCOMPARE(prefs.apiKey(), QStringLiteral("sk-legacy"));
            QCOMPARE(lookup(AIProviderKind::openAICompatible), std::optional(QStringLiteral("sk-legacy")));
            QVERIFY(!defaults().contains(QStringLiteral("pelk.ai.apiKey")));
        }
        // The keyring still holds "sk-legacy" from the block above, so this second settings value
        // meets an existing item. The keyring's key wins, and "sk-other" is neither moved nor
        // deleted.
        defaults().setString(QStringLiteral("pelk.ai.apiKey"), QStringLiteral("sk-other"));
        AIPreferences prefs;
        settle(prefs);
        QCOMPARE(prefs.apiKey(), QStringLiteral("sk-legacy"));
        QCOMPARE(defaults().stringValue(QStringLiteral("pelk.ai.apiKey")), QStringLiteral("sk-other"));
    }

    // Overrides: the model applies to every kind, the base URL to the HTTP kinds only; an
    // unparsable base falls back to the default; a key never goes to a plain-http host.
    void overrides()
    {
        AIPreferences prefs;
        prefs.setEnabled(true);
        prefs.setApiKey(QStringLiteral("sk-1"));
        // Only the key needs the keyring. The overrides after it take effect at once, so their
        // checks follow without a wait.
        settle(prefs);
        prefs.setModelOverride(QStringLiteral("gpt-x"));
        prefs.setBaseURLOverride(QStringLiteral("https://proxy.example/v1"));
        auto http = std::dynamic_pointer_cast<HTTPAISummariser>(prefs.summariser());
        QCOMPARE(http->model(), QStringLiteral("gpt-x"));
        QCOMPARE(http->baseURL(), QUrl(QStringLiteral("https://proxy.example/v1")));
        // The unclosed bracket of an IPv6 host makes the URL invalid.
        prefs.setBaseURLOverride(QStringLiteral("http://[broken"));
        http = std::dynamic_pointer_cast<HTTPAISummariser>(prefs.summariser());
        QCOMPARE(http->baseURL(), QUrl(defaultBaseURL(AIProviderKind::openAICompatible)));

        // The key is stored and the kind enabled, so the plain-http address alone is what
        // withholds the provider. Localhost, tried next, is exempt.
        prefs.setBaseURLOverride(QStringLiteral("http://models.lan:8080"));
        QVERIFY(prefs.needsHttpsBaseURL());
        QVERIFY(!prefs.summariser());
        QVERIFY(!prefs.isConfigured());
        prefs.setBaseURLOverride(QStringLiteral("http://localhost:8080"));
        QVERIFY(prefs.isConfigured());

        // Stands in for the real credential lookup: "work" has keys, any other profile has none.
        // So "home" below is a named profile that still gives no provider.
        AIPreferences::bedrockCredentialResolver = [](const QString &profile) {
            return profile == QStringLiteral("work") ? someKeys : std::nullopt;
        };
        prefs.setProviderKind(AIProviderKind::bedrock);
        QVERIFY(!prefs.isConfigured()); // no profile
        prefs.setBedrockProfile(QStringLiteral("home"));
        QVERIFY(!prefs.summariser());
        prefs.setBedrockProfile(QStringLiteral("work"));
        const auto bedrock = std::dynamic_pointer_cast<BedrockSummariser>(prefs.summariser());
        QVERIFY(bedrock);
        QCOMPARE(bedrock->model(), QStringLiteral("gpt-x"));
        QCOMPARE(bedrock->credentials(), *someKeys);
        QVERIFY(prefs.isConfigured());
        prefs.setModelOverride(QString());
        QCOMPARE(std::dynamic_pointer_cast<BedrockSummariser>(prefs.summariser())->model(), defaultModel(AIProviderKind::bedrock));
        // An empty region still builds a provider, but is not configured.
        prefs.setBedrockRegion(QString());
        QVERIFY(prefs.summariser());
        QVERIFY(!prefs.isConfigured());
        // The region is set after the resolver is cleared because the setter brings the provider
        // up to date. The region is valid again, so the missing provider comes from the
        // credentials.
        AIPreferences::bedrockCredentialResolver = nullptr;
        prefs.setBedrockRegion(QStringLiteral("eu-west-1"));
        QVERIFY(!prefs.summariser());
        settle(prefs);
    }

    // Locked: a switch of kinds reads no key and deletes none (both items are there once the
    // keyring is unlocked again); a store fails with the keyring's reason and leaves no
    // provider.
    void lockedKeyring()
    {
        {
            AIPreferences prefs;
            prefs.setEnabled(true);
            prefs.setApiKey(QStringLiteral("sk-openai"));
            settle(prefs);
            // Leaves anthropic as the stored kind, so the object made after the lock starts on a
            // kind that does have an item.
            prefs.setProviderKind(AIProviderKind::anthropic);
            prefs.setApiKey(QStringLiteral("sk-ant"));
            settle(prefs);
        }
        QCOMPARE(SecretService::itemCount(AIKeychain::service), 2);
        QVERIFY(SecretService::lockDefaultCollection());

        // A new object, made after the lock, has no key in memory from before and must ask the
        // locked keyring.
        AIPreferences prefs;
        settle(prefs);
        QVERIFY(prefs.apiKey().isEmpty()); // locked reads as no key
        // While locked, each switch reads an empty key. That must not be taken for a key the user
        // emptied, which would delete the item, nor be shown as a storing error.
        prefs.setProviderKind(AIProviderKind::openAICompatible);
        settle(prefs);
        prefs.setProviderKind(AIProviderKind::anthropic);
        settle(prefs);
        QVERIFY(prefs.keyStoreError().isEmpty());

        prefs.setApiKey(QStringLiteral("sk-new"));
        settle(prefs);
        QVERIFY2(prefs.keyStoreError().startsWith(QStringLiteral("Couldn't store the key in the keyring: ")),
                 qPrintable(prefs.keyStoreError()));
        QVERIFY(!prefs.summariser());
        QVERIFY(!prefs.isConfigured());

        // Needed before the lookups, as secret-tool cannot read a locked item. They then show that
        // the failed store of "sk-new" left "sk-ant" in place.
        QVERIFY(unlockLoginCollection());
        QCOMPARE(lookup(AIProviderKind::openAICompatible), std::optional(QStringLiteral("sk-openai")));
        QCOMPARE(lookup(AIProviderKind::anthropic), std::optional(QStringLiteral("sk-ant")));
        // Typed again, the key is stored and counts.
        prefs.setApiKey(QStringLiteral("sk-new"));
        settle(prefs);
        QVERIFY(prefs.keyStoreError().isEmpty());
        QVERIFY(prefs.isConfigured());
        QCOMPARE(lookup(AIProviderKind::anthropic), std::optional(QStringLiteral("sk-new")));
    }
};

PELK_TEST_CLASS(AIPreferencesTest)

// Without any Secret Service: nothing can be stored, the legacy key stays where it is.
class AIPreferencesWithoutKeyringTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void legacyKeyStaysWithoutAKeyring()
    {
        UserDefaults::standard().setString(QStringLiteral("pelk.ai.apiKey"), QStringLiteral("sk-legacy"));
        AIPreferences prefs;
        // Waits here directly and not through settle(), so a timeout ends this test; the limit is
        // also twice as long.
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.isKeyringBusy(), 60000);
        QCOMPARE(prefs.apiKey(), QStringLiteral("sk-legacy"));
        QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("pelk.ai.apiKey")), QStringLiteral("sk-legacy"));
        prefs.setEnabled(true);
        // The legacy key is readable and the kind enabled, but a key that is not in the keyring
        // does not count as configured.
        QVERIFY(!prefs.isConfigured());
        prefs.setApiKey(QStringLiteral("sk-typed"));
        QTRY_VERIFY_WITH_TIMEOUT(!prefs.isKeyringBusy(), 60000);
        QVERIFY(prefs.keyStoreError().startsWith(QStringLiteral("Couldn't store the key in the keyring: ")));
        QVERIFY(!prefs.summariser());
    }
};

PELK_TEST_CLASS(AIPreferencesWithoutKeyringTest)

#include "AIPreferencesTest.moc"
