/*
 * Checks how host name canonicalisation is resolved by running one configuration through two paths
 * and comparing the results. The real ssh client dumps its answer for an alias, while the
 * evaluator reads the same file and marks the host when its name rests on a lookup. Opening that
 * host must then give the client's answer, and a host without the mark must come out of opening
 * unchanged. A second test loads 300 hosts through the discovery object, with a logging script in
 * place of ssh, to show that a refresh starts no process.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigEvaluator.h"
#include "Models/Connections/Discovery/SSHConfigReader.h"
#include "Platform/BlockingWait.h"

#include <QFile>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace Pelk;

namespace {

// Flattens the compared fields into one string, so a failed comparison prints both hosts in full.
// An absent optional becomes "-", as in "web|web.example|22|ada|-|-". The lookupOnOpen mark is
// left out, so the tests check it separately.
QString describe(const SSHHost &host)
{
    return QStringList{host.alias, host.hostname, QString::number(host.port), host.user.value_or(QStringLiteral("-")),
                       host.identityFile.value_or(QStringLiteral("-")), host.proxyJump.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

// Goes by the effective user id rather than an environment variable. The result is empty when the
// password database has no entry for that id.
QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

const QString kSsh = QStringLiteral("/usr/bin/ssh");

} // namespace

// Host name canonicalisation (CanonicalizeHostname and its companions, "Match canonical" and
// "Match final") resolved as ssh resolves it, without a process at discovery: a host whose
// name ssh would look up is marked and asked of ssh when it is opened; every other host is
// evaluated whole. Names that resolve here: "localhost" and its subdomains (nss-myhostname,
// which names "localhost" as their canonical name).
class SSHCanonicalizationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Our result against ssh's own dump of the same file: discovery's own for a host it can
    // evaluate, the one opening it gives for a host that rests on a lookup.
    void resolvesAsTheClientDoes_data()
    {
        QTest::addColumn<QByteArray>("config"); // DIR: the test's folder
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("lookup"); // whether the name rests on a lookup ssh makes
        // Stands ahead of the first Host line in the rows that use it, so it applies to whatever
        // alias is asked for.
        const QByteArray domain = "CanonicalizeHostname yes\nCanonicalDomains localhost\n";
        // The first reading, by "web", takes the host name and User first. The second, by
        // "real.example", adds Port 2022, but its User second comes too late because a value
        // already set is kept.
        QTest::newRow("no domain: the second reading by the host name")
            << QByteArray("CanonicalizeHostname yes\nHost web\n  HostName Real.Example\nHost real.example\n  User second\n"
                          "  Port 2022\nHost web\n  User first\n")
            << "web" << false;
        QTest::newRow("Host patterns against the canonical name")
            << QByteArray("CanonicalizeHostname yes\nHost *.example\n  Port 2100\nHost web\n  HostName web.example\n") << "web"
            << false;
        // "a.b.c" has two dots and ssh's default for CanonicalizeMaxDots is one, so the name is
        // taken as it stands.
        QTest::newRow("more dots than canonicalised") << domain + "Host web\n  HostName a.b.c\n" << "web" << false;
        // With a limit of zero, the single dot in "web.a" already rules out the lookup, while the
        // plain "web" of the next row still gets one.
        QTest::newRow("no dots allowed") << "CanonicalizeMaxDots 0\n" + domain << "web.a" << false;
        QTest::newRow("no dots allowed, a name without") << "CanonicalizeMaxDots 0\n" + domain << "web" << true;
        // Once the name has become "web.localhost", the *.localhost block applies and supplies
        // port 2200 and user canon.
        QTest::newRow("a domain, looked up as the host opens")
            << domain + "Host *.localhost\n  Port 2200\n  User canon\n" << "web" << true;
        // With "yes", ssh leaves the name to the jump host, so the block for "web.localhost" and
        // its port 2300 must not apply. The next row uses "always", which asks for the lookup
        // despite the jump.
        QTest::newRow("a jump host resolves the name") << domain + "Host web\n  ProxyJump j.example\nHost web.localhost\n  Port 2300\n"
                                                       << "web" << false;
        QTest::newRow("always: through a jump host too")
            << QByteArray("CanonicalizeHostname always\nCanonicalDomains localhost\nHost web\n  ProxyJump j.example\n"
                          "Host web.localhost\n  Port 2300\n")
            << "web" << true;
        QTest::newRow("ProxyJump none is a jump host to ssh") << domain + "Host web\n  ProxyJump none\n" << "web" << false;
        // Here the word, in whatever case, means that the connection is direct, so the lookup
        // takes place, unlike with ProxyJump none in the row above.
        QTest::newRow("ProxyCommand none is none") << domain + "Host web\n  ProxyCommand NONE\n" << "web" << true;
        // The trailing dot marks a complete name, so a lookup is expected even though no
        // CanonicalDomains line is given.
        QTest::newRow("a name anchored at the root") << QByteArray("CanonicalizeHostname yes\nHost web\n  HostName Foo.Localhost.\n")
                                                     << "web" << true;
        // "10.1" is the short form of 10.0.0.1. No canonicalisation is asked for in this row, so
        // the address form is settled without it.
        QTest::newRow("a short address in full") << QByteArray("Host *\n  HostName 10.1\n") << "x" << false;
        QTest::newRow("an address in its short form") << QByteArray("Host *\n  HostName 0:0::1\n") << "x" << false;
        QTest::newRow("an address with leading zeros") << domain + "Host *\n  HostName 127.000.000.001\n" << "x" << false;
        QTest::newRow("an address as written when only its case differs") << QByteArray("Host *\n  HostName FE80::1\n") << "x"
                                                                          << false;
        QTest::newRow("an address of a family not asked for")
            << QByteArray("Host *\n  AddressFamily inet6\n  HostName 10.1\n") << "x" << false;
        // The first reading is not canonical, so it takes Port 2400 from the negated block and the
        // host name from the last one. The second sees "web.example" as canonical and adds User
        // canon.
        QTest::newRow("Match canonical and its negation")
            << QByteArray("CanonicalizeHostname yes\nMatch canonical host *.example\n  User canon\nMatch !canonical\n  Port 2400\n"
                          "Host web\n  HostName web.example\n")
            << "web" << false;
        QTest::newRow("Match canonical without canonicalisation") << QByteArray("Match canonical\n  User canon\n") << "web" << false;
        // The word "final" asks for a second reading by itself. The first sets the host name to
        // "web", and only then can "host web" match for alias "x" and give port 2500.
        QTest::newRow("Match final reads twice") << QByteArray("Match final host web\n  Port 2500\nHost *\n  HostName web\n") << "x"
                                                 << false;
        QTest::newRow("Match final in a block that never applies")
            << QByteArray("Host nothing\n  Include DIR/final\nHost *\n  HostName web\n") << "x" << false;
        QTest::newRow("Match canonical all") << QByteArray("CanonicalizeHostname yes\nMatch canonical all\n  Port 2600\n") << "web"
                                             << false;
        // "web" becomes "web.localhost", and the rule lets it be replaced by "localhost" when the
        // resolver reports that as its canonical name.
        QTest::newRow("a CNAME followed") << domain + "CanonicalizePermittedCNAMEs *.localhost:localhost\n" << "web" << true;
        // A CNAME rule alone is enough to make the name rest on a lookup. The value "none" in the
        // next row leaves no rule and so no lookup.
        QTest::newRow("a CNAME rule without canonicalisation")
            << QByteArray("CanonicalizePermittedCNAMEs *.localhost:localhost\n") << "foo.localhost" << true;
        QTest::newRow("no CNAME rule") << QByteArray("CanonicalizePermittedCNAMEs none\n") << "web" << false;
        // For "web" its own block is met first and turns canonicalisation on. For "x" only the
        // Host * block applies, which turns it off.
        const QByteArray firstWins = "Host web\n  CanonicalizeHostname yes\n  CanonicalDomains localhost\nHost *\n"
                                     "  CanonicalizeHostname no\n  CanonicalDomains other.invalid\n";
        QTest::newRow("the first value wins") << firstWins << "web" << true;
        QTest::newRow("the first value wins, another alias") << firstWins << "x" << false;
        // The included block is for "web.example", a name known only after the first reading, so
        // its port and user show that the include is followed again on the second.
        QTest::newRow("an include read on both readings")
            << QByteArray("CanonicalizeHostname yes\nInclude DIR/included\nHost web\n  HostName web.example\n") << "web" << false;
    }
    void resolvesAsTheClientDoes()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, alias);
        QFETCH(bool, lookup);
        PelkTest::TempTree tree;
        // Both extra files are made for every row, and those whose text holds DIR reach them
        // through the folder's path.
        tree.makeFile(QStringLiteral("included"), "Host web.example\n  Port 2700\n  User included\n");
        tree.makeFile(QStringLiteral("final"), "Match final host web\n  Port 2800\n");
        const QString file = tree.makeFile(QStringLiteral("config"), config.replace("DIR", QFile::encodeName(tree.root())));
        // The client's dump is the reference. A failed check ends the test here, so the optional
        // is known to hold a value when it is dereferenced below.
        const std::optional<SSHHost> client = SSHConfigReader::resolveViaSSHCLI(alias, kSsh, file);
        QVERIFY2(client, "ssh gave no dump");
        const SSHConfigEvaluator evaluator(SSHConfigReader::readConfig(file), loginName());
        const SSHHost discovered = evaluator.resolve(alias);
        QCOMPARE(discovered.lookupOnOpen, lookup);
        // Given the evaluated host, the file and the real client, this takes the path a user's
        // opening takes. The mark checked just above decides whether the outcome may differ from
        // what was evaluated.
        const SSHHost opened = SSHConfigDiscovery::resolveForOpeningSync(discovered, file, kSsh);
        QCOMPARE(describe(opened), describe(*client));
        // What discovery shows for such a host is its name before the lookup, and so what ssh
        // shows when the lookup finds nothing.
        if (!lookup)
            QCOMPARE(opened, discovered);
    }

    // A configuration with canonicalisation is evaluated like any other: discovery runs no
    // process, however many hosts it declares (one dump an alias took minutes for thousands).
    void discoveryRunsNoProcess_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Each of these lines goes at the top of the file, ahead of the 300 Host blocks. The two
        // Match rows also carry a port, which a host gets only if the second reading is worked
        // out.
        QTest::newRow("CanonicalizeHostname") << QByteArray("CanonicalizeHostname yes");
        QTest::newRow("Match canonical") << QByteArray("Match canonical host *.example\n  Port 2022");
        QTest::newRow("Match final") << QByteArray("Match final host *.example\n  Port 2022");
    }
    void discoveryRunsNoProcess()
    {
        QFETCH(QByteArray, line);
        PelkTest::TempTree tree;
        QByteArray text = line + "\n";
        for (int i = 0; i < 300; ++i)
            text += "Host h" + QByteArray::number(i) + "\n  HostName h" + QByteArray::number(i) + ".example\n";
        const QString config = tree.makeFile(QStringLiteral("config"), text);
        const QString log = tree.path(QStringLiteral("asked"));
        // The script notes its arguments and then becomes the real ssh, so a run would leave a
        // trace without changing the outcome.
        const QString ssh = tree.makeFile(QStringLiteral("ssh"), "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(log)
                                                                     + "'\nexec /usr/bin/ssh \"$@\"\n");
        // Without the execute bit the script could not start, no log would appear, and the check
        // on the log would prove nothing.
        QFile::setPermissions(ssh, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        SSHConfigDiscovery discovery(config, ssh);
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.hosts().size(), 300);
        // The log is created by the script's first run, so its absence means that no run took
        // place. On failure the first 200 bytes show what was asked.
        QVERIFY2(!QFile::exists(log), PelkTest::readFile(log).left(200).constData());
        const SSHHost *host = discovery.host(QStringLiteral("h7"));
        QVERIFY(host);
        // This reference dump uses the real ssh rather than the script and comes after the log
        // check, so it does not count as a run by discovery.
        const std::optional<SSHHost> client = SSHConfigReader::resolveViaSSHCLI(QStringLiteral("h7"), kSsh, config);
        QVERIFY(client);
        QCOMPARE(describe(*host), describe(*client));
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
PELK_TEST_CLASS(SSHCanonicalizationTest)
#include "SSHCanonicalizationTest.moc"
