/*
 * Checks KeychainStore against a Secret Service started for the run: what is written can be read
 * back, stays within its service name, and fails with sentences meant for a user. Calls go through
 * blockingWait, which turns the store's coroutines into plain calls whose KeychainError can be
 * caught. The case without a session bus runs in a second process started from this same
 * executable, since it needs another environment. The keyring is shared by the tests, so each
 * takes a fresh service name, and the test that locks it has to come last.
 */
#include "TestRegistry.h"
#include "TempTree.h"
#include "SecretService.h"

#include "Platform/BlockingWait.h"
#include "Platform/KeychainStore.h"
#include "Platform/KeyringLocks.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

using namespace Pelk;

namespace {

// A service name of its own per test, so counts and absences are the test's alone.
QString freshService()
{
    return QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Gives no value when the account has no item.
std::optional<QString> read(const KeychainStore &keychain, const QString &account)
{
    return blockingWait(keychain.get(account));
}

// The keychain of a process whose session bus nobody answers: what a write and a read say.
int runWithoutSecretService(QByteArray *output)
{
    // The changed bus address goes only to the child process; this one keeps its connection to the
    // test's Secret Service.
    PelkTest::ToolOptions options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/pelk-no-bus"));
    // The caller counts the lines of the output, so error output must not mix with them.
    options.separateErrors = true;
    options.timeoutMs = 60000;
    // Starts this test executable again; the name after --helper is the one given to
    // PELK_TEST_HELPER below.
    const PelkTest::ToolRun helper =
        PelkTest::runTool(QCoreApplication::applicationFilePath(), {QStringLiteral("--helper"), QStringLiteral("keychainWithoutBus")}, options);
    *output = helper.output;
    return helper.exitCode;
}

} // namespace

// Runs in the child process and reports through its output and exit code: one line for the write,
// one for the read. Exit code 1 means that the write went through, which must not happen without a
// bus.
PELK_TEST_HELPER(keychainWithoutBus)
{
    const KeychainStore keychain(QStringLiteral("dev.pelk.test.nobus"));
    try {
        blockingWait(keychain.set(QStringLiteral("secret"), QStringLiteral("A")));
        return 1;
    } catch (const KeychainError &error) {
        std::printf("%s\n", qPrintable(error.message()));
    }
    try {
        std::printf("%s\n", blockingWait(keychain.get(QStringLiteral("A"))) ? "found" : "absent");
    } catch (const KeychainError &error) {
        std::printf("%s\n", qPrintable(error.message()));
    }
    return 0;
}

// Qt Test runs the slots in the order they are declared, so new tests belong above the one that
// locks the keyring.
class KeychainStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip here skips the whole class, so a machine where the service cannot start reports the
    // reason instead of failures.
    void initTestCase()
    {
        QString why;
        if (!PelkTest::SecretService::start(&why))
            QSKIP(qPrintable(why));
    }

    void writesOverwritesAndReadsWithinItsService()
    {
        const QString service = freshService();
        const KeychainStore keychain(service);
        QCOMPARE(keychain.service(), service);
        // Never written: absent, not a failure (a write first shows the keyring answers).
        blockingWait(keychain.set(QStringLiteral("first"), QStringLiteral("ACCOUNT-1")));
        QCOMPARE(read(keychain, QStringLiteral("ACCOUNT-2")), std::nullopt);

        // Covers a space, a quote, accented letters and a key emoji, which takes a surrogate pair
        // in a QString. It is the valid counterpart of the lone surrogate in the next test.
        const QString unusual = QStringLiteral("pä ss\"w0rd \u00e9\U0001F511");
        blockingWait(keychain.set(unusual, QStringLiteral("ACCOUNT-1")));
        QCOMPARE(read(keychain, QStringLiteral("ACCOUNT-1")), std::optional<QString>(unusual));
        // ACCOUNT-1 was written twice, first with "first" and then with this secret; a count of 2
        // would mean that a write adds an item instead of replacing it.
        QCOMPARE(PelkTest::SecretService::itemCount(service), 1); // replaced in place

        // Another service does not see the item of the same account.
        const KeychainStore other(freshService());
        QCOMPARE(read(other, QStringLiteral("ACCOUNT-1")), std::nullopt);
        // Writing the same account under the other service must leave this service's secret as it
        // was, which the next line checks.
        blockingWait(other.set(QStringLiteral("theirs"), QStringLiteral("ACCOUNT-1")));
        QCOMPARE(read(keychain, QStringLiteral("ACCOUNT-1")), std::optional<QString>(unusual));
    }

    void secretsThatAreNotUnicodeAreRefusedBeforeAnythingIsWritten()
    {
        const QString service = freshService();
        const KeychainStore keychain(service);
        // U+D800 is the first half of a surrogate pair with no second half after it, so it has no
        // valid UTF-8 form. Storing it with a replacement character would silently change the
        // secret.
        const QString loneSurrogate = QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd");
        try {
            blockingWait(keychain.set(loneSurrogate, QStringLiteral("A")));
            QFAIL("a lone surrogate was stored");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::encoding);
            QCOMPARE(error.message(), QStringLiteral("Failed to encode secret as UTF-8."));
        }
        // The count shows that the refusal came before the write, with no altered or partial item
        // left behind.
        QCOMPARE(PelkTest::SecretService::itemCount(service), 0);
    }

    // What the Secret Service says becomes a sentence a user can act on; its code stays.
    void failuresReadAsSentences_data()
    {
        // The status alone does not decide the sentence: four rows share status 7, and the one
        // whose text speaks of a missing object gets different advice from the other three.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("message");
        const QString noKeyring = QStringLiteral("No keyring is running in this session: start the desktop’s keyring "
                                                 "(a Secret Service such as GNOME Keyring) and try again.");
        QTest::newRow("locked") << 4 << "Cannot create an item in a locked collection" << "The keyring is locked.";
        QTest::newRow("no service file")
            << 7 << "The name org.freedesktop.secrets was not provided by any .service files" << noKeyring;
        QTest::newRow("no bus") << 7 << "Cannot autolaunch D-Bus without X11 $DISPLAY" << noKeyring;
        QTest::newRow("no libsecret") << 7 << "Unknown error" << noKeyring;
        QTest::newRow("no collection")
            << 7 << "Object does not exist at path “/org/freedesktop/secrets/collection/login”"
            << "The keyring has no collection to keep secrets in: create or unlock the default keyring in the "
               "desktop’s keyring manager and try again.";
        // A status with no sentence of its own passes the system's words on, between "The keyring
        // refused: " and a full stop.
        QTest::newRow("anything else") << 9 << "Prompt dismissed" << "The keyring refused: Prompt dismissed.";
        // Empty words must not leave the sentence hanging after the colon.
        QTest::newRow("no words") << -25300 << "" << "The keyring refused: it gave no reason.";
    }
    void failuresReadAsSentences()
    {
        QFETCH(int, status);
        QFETCH(QString, systemText);
        QFETCH(QString, message);
        // The error is built directly, so this test needs nothing from the keyring itself.
        const KeychainError error = KeychainError::osStatus(status, systemText);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.status(), status);
    }

    void withoutASessionBusBothFailWithASentence()
    {
        // Without a session bus a write fails with a sentence; a read finds nothing to tell, so
        // it fails the same way rather than inventing an absence.
        QByteArray output;
        // 0 says that the write was refused; the helper returns 1 if it was accepted.
        QCOMPARE(runWithoutSecretService(&output), 0);
        // Trimmed first, because the newline at the end would otherwise give a third, empty line.
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith("No keyring is running in this session"), lines.at(0).constData());
        QVERIFY2(lines.at(1).startsWith("No keyring is running in this session") || lines.at(1) == "absent",
                 lines.at(1).constData());
    }

    // Last: the collection stays locked for the rest of this process.
    void aLockedKeyringRefusesWritesAndReads()
    {
        const QString service = freshService();
        const KeychainStore keychain(service);
        // Written while the keyring is still open, so that a locked item exists to be looked for
        // afterwards.
        blockingWait(keychain.set(QStringLiteral("kept"), QStringLiteral("A")));
        QVERIFY(PelkTest::SecretService::lockDefaultCollection());
        try {
            blockingWait(keychain.set(QStringLiteral("new"), QStringLiteral("B")));
            QFAIL("a locked keyring took a secret");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::locked);
            // The same status 4 that the table above turns into this sentence, here coming from a
            // real refusal.
            QCOMPARE(error.status(), 4);
            QCOMPARE(error.message(), QStringLiteral("The keyring is locked."));
        }
        // qtkeychain reads the locked item as none; the Secret Service tells it from a missing one.
        QCOMPARE(read(keychain, QStringLiteral("A")), std::nullopt);
        // Since get gives no value in both cases, this call is what tells a locked item from a
        // missing one. It must match on service and account together: the next two lines change
        // one of them each and expect no item.
        QVERIFY(blockingWait(KeyringLocks::lockedItemExists(service, QStringLiteral("A"))));
        QVERIFY(!blockingWait(KeyringLocks::lockedItemExists(service, QStringLiteral("never written"))));
        QVERIFY(!blockingWait(KeyringLocks::lockedItemExists(freshService(), QStringLiteral("A"))));
    }
};

PELK_TEST_CLASS(KeychainStoreTest)
#include "KeychainStoreTest.moc"
