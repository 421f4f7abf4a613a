/*
 * Runs the token store against a keyring service that initTestCase starts, and checks what it
 * saved by reading it back, by counting the keyring's items and by asking secret-tool. All cases
 * share that one keyring, so the cases that count items also remove what they stored, which lets
 * the next count start from zero. The last case locks the default collection and leaves it locked.
 * QTest runs slots in the order they are declared, so a case that needs to write has to stand
 * above it.
 */
#include "SecretService.h"
#include "TempTree.h"
#include "TestRegistry.h"

#include "Platform/BlockingWait.h"
#include "Platform/KeychainStore.h"
#include "Remotes/Cloud/OAuthTokenStore.h"

#include <QTest>
#include <QTimeZone>

using namespace Pelk;

namespace {

// The refresh token holds a slash, a plus and an equals sign, so a store that escaped or trimmed
// such characters would fail the comparison. The milliseconds must lie in 0 to 999, or QTime is
// invalid.
OAuthTokens tokens(const QString &access, int milliseconds)
{
    return {access, QStringLiteral("1//refresh+/="), QDateTime(QDate(2030, 5, 1), QTime(8, 30, 0, milliseconds), Qt::UTC)};
}

// What `secret-tool` (another client of the same keyring) finds for the account.
QByteArray lookUp(const QString &account)
{
    PelkTest::ToolOptions options;
    options.separateErrors = true;
    options.timeoutMs = 30000;
    return PelkTest::runTool(QStringLiteral("/usr/bin/secret-tool"),
                             {QStringLiteral("lookup"), QStringLiteral("server"), OAuthTokenStore::service, QStringLiteral("user"), account},
                             options)
        .output;
}

} // namespace

class OAuthTokenStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // A skip in initTestCase skips the whole class, so a machine without a usable keyring
        // service reports no failures.
        if (!PelkTest::SecretService::start(&why))
            QSKIP(qPrintable(why));
    }

    void setAddsOnceThenReplacesAndGetReadsItBack()
    {
        const QString provider = QStringLiteral("googleDrive");
        // An account with no item reads as nullopt and not as an error.
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), std::nullopt);
        blockingWait(OAuthTokenStore::set(tokens(QStringLiteral("first"), 0), provider));
        QCOMPARE(PelkTest::SecretService::itemCount(OAuthTokenStore::service), 1);
        blockingWait(OAuthTokenStore::set(tokens(QStringLiteral("second"), 375), provider));
        QCOMPARE(PelkTest::SecretService::itemCount(OAuthTokenStore::service), 1);

        // The expiry keeps its fraction of a second.
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), tokens(QStringLiteral("second"), 375));
        // Asking another client shows that the item is filed under the service and provider and
        // holds plain JSON, which a round trip through the store alone could not tell.
        const QByteArray stored = lookUp(provider);
        QVERIFY2(stored.startsWith("{\"accessToken\":\"second\""), stored.constData());

        // Providers are apart: another key neither sees nor touches this one.
        QCOMPARE(blockingWait(OAuthTokenStore::get(QStringLiteral("GoogleDrive"))), std::nullopt);
        blockingWait(OAuthTokenStore::remove(provider));
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), std::nullopt);
        QCOMPARE(PelkTest::SecretService::itemCount(OAuthTokenStore::service), 0);
    }

    void removingWhatWasNeverStoredSucceeds()
    {
        // There is nothing to compare: an exception from remove() would come out of blockingWait()
        // and fail the test.
        blockingWait(OAuthTokenStore::remove(QStringLiteral("never-stored")));
    }

    // Bad data under the provider's key reads as none, and the next set overwrites it.
    void dataThatIsNotTokensReadsAsNone_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("not json") << QStringLiteral("not json");
        QTest::newRow("a key missing") << QStringLiteral("{\"accessToken\":\"a\",\"refreshToken\":\"r\"}");
        QTest::newRow("expiry as text") << QStringLiteral("{\"accessToken\":\"a\",\"refreshToken\":\"r\",\"expiresAt\":\"1\"}");
    }
    void dataThatIsNotTokensReadsAsNone()
    {
        QFETCH(QString, data);
        const QString provider = QStringLiteral("dropbox");
        // Writes straight to the keychain under the store's own service and key, which gets text
        // in place that set() would not produce.
        blockingWait(KeychainStore(OAuthTokenStore::service).set(data, provider));
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), std::nullopt);
        blockingWait(OAuthTokenStore::set(tokens(QStringLiteral("good"), 1), provider));
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), tokens(QStringLiteral("good"), 1));
        // One item means the good tokens took the bad data's place and were not added beside it.
        QCOMPARE(PelkTest::SecretService::itemCount(OAuthTokenStore::service), 1);
        blockingWait(OAuthTokenStore::remove(provider));
    }

    // Last: a locked keyring refuses the write with its code and reads as no tokens.
    void zLockedKeyringRefusesWritesAndReadsNone()
    {
        const QString provider = QStringLiteral("oneDrive");
        blockingWait(OAuthTokenStore::set(tokens(QStringLiteral("kept"), 0), provider));
        QVERIFY(PelkTest::SecretService::lockDefaultCollection());
        QCOMPARE(blockingWait(OAuthTokenStore::get(provider)), std::nullopt);
        try {
            blockingWait(OAuthTokenStore::set(tokens(QStringLiteral("tok-NEVER-SHOWN"), 0), provider));
            QFAIL("a locked keyring took the write");
        } catch (const OAuthTokenStoreError &error) {
            QCOMPARE(OAuthTokenStoreError::domain(), QStringLiteral("Pelk.OAuthTokenStore"));
            // The code has to be a real one, since zero would read as success.
            QVERIFY(error.code() != 0);
            // Both tokens carry a text that would not turn up by chance, so finding either in the
            // message would mean that the error leaks what was being stored.
            QVERIFY(!error.message().contains(QStringLiteral("NEVER-SHOWN")));
            QVERIFY(!error.message().contains(QStringLiteral("refresh+")));
        }
    }
};

PELK_TEST_CLASS(OAuthTokenStoreTest)
#include "OAuthTokenStoreTest.moc"
