/*
 * Exercises ssh configuration discovery from the text of the files to the list of hosts, and on to
 * the host as it is opened. Small configurations are written to ~/.ssh or a temporary tree, then
 * read by the reader, the evaluator, the fallback parser or a whole discovery object, and the
 * outcome is compared with fixed text or with the real client's dump. Tests that must know whether
 * ssh ran put a logging script in its place and read the log afterwards. Since ~/.ssh and the
 * shared preferences outlast a single test, both are reset around each one.
 */
#include "TestRegistry.h"
#include "TempTree.h"

#include "Models/Connections/Discovery/SSHConfigDiscovery.h"
#include "Models/Connections/Discovery/SSHConfigEvaluator.h"
#include "Models/Connections/Discovery/SSHConfigReader.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QTest>

#include <limits>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>
#include <sys/wait.h>

using namespace Pelk;

namespace {

// Host name canonicalisation in a domain: ssh looks each short name up in it when it connects,
// so discovery leaves those names as they are and opening a host asks ssh ("localhost" and its
// subdomains resolve on every machine, through the hosts file or nss-myhostname).
constexpr char lookupBlock[] = "CanonicalizeHostname yes\nCanonicalDomains localhost\n";

// Gives the compared fields in a fixed order, with "-" for an optional that is not set. A
// ProxyJump kept as the word none therefore shows as "none" and stays distinct from an absent one.
QString describe(const SSHHost &host)
{
    return QStringList{host.alias, host.hostname, QString::number(host.port), host.user.value_or(QStringLiteral("-")),
                       host.identityFile.value_or(QStringLiteral("-")), host.proxyJump.value_or(QStringLiteral("-"))}
        .join(QLatin1Char('|'));
}

// Keeps the order of the list, so comparing the result also checks how discovery sorted the hosts.
QStringList aliases(const QList<SSHHost> &hosts)
{
    QStringList result;
    for (const SSHHost &host : hosts)
        result << host.alias;
    return result;
}

// Creates the parent folders and rewrites the file in place, so an existing path keeps its inode.
// The data reaches the disk when the QFile goes out of scope. A failed QVERIFY leaves only this
// helper: the test is marked as failed, but its caller runs on.
void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Supplies the user that ssh and the evaluator report when the configuration names none. It is
// empty if the effective user id has no password entry.
QString loginName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Replaces the whole permission set, leaving the owner able to read, write and run the file and
// giving no one else access.
void makeExecutable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// The whole .ssh folder under Paths::homeDir() is deleted before and after each test, so the tests
// need a home directory made for them.
class SSHConfigDiscoveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Relative includes are read from ~/.ssh: the runner's own home.
    void init() { QDir(sshFolder()).removeRecursively(); }
    // The preference is turned back on because the store is shared by the process. A test that
    // leaves the switch off would otherwise empty the results of a later one that uses the store.
    void cleanup()
    {
        QDir(sshFolder()).removeRecursively();
        PreferencesStore::shared().setDiscoverSSHHosts(true);
    }

    // Aliases are expected in reading order and once each. The include gives "db" again and the
    // new "extra". Patterns, the negated name and the names with a leading dash, an "@" or a slash
    // are left out, while "[::1]" stays. The later includes add nothing new.
    void aliasesComeFromEveryHostLineWithIncludesInPlace()
    {
        write(sshFolder() + QStringLiteral("/conf.d/extra"), "Host db extra\n");
        write(sshFolder() + QStringLiteral("/config"),
              "Host web db\n  HostName web.example\nInclude conf.d/extra\nhost *.corp !bad x?y\n"
              "Host -oProxyCommand=touch foo@bar [::1] slash/y\nMatch user ada\n  HOST inmatch\nInclude conf.d/*\n"
              "Include conf.d/extra conf.d/extra\n  # Host commented\n");
        QCOMPARE(SSHConfigReader::parseHostAliases(sshFolder() + QStringLiteral("/config")),
                 (QStringList{"web", "db", "extra", "[::1]", "inmatch"}));
    }

    // The files form a chain of nine. "h8" comes from the eighth level and is the last alias
    // expected; "h9" lies one level too deep.
    void includesAreFollowedEightLevelsDown()
    {
        // config includes level1, which includes level2, ... each declaring its own host.
        for (int level = 1; level <= 9; ++level) {
            // Only the first include gives a full path. The others are bare names, which also
            // shows that an included file's relative names are looked for in ~/.ssh.
            const QByteArray next = level < 9 ? "Include level" + QByteArray::number(level + 1) + "\n" : QByteArray();
            write(sshFolder() + QStringLiteral("/level%1").arg(level), "Host h" + QByteArray::number(level) + "\n" + next);
        }
        write(sshFolder() + QStringLiteral("/config"), "Host h0\nInclude ~/.ssh/level1\n");
        QCOMPARE(SSHConfigReader::parseHostAliases(sshFolder() + QStringLiteral("/config")),
                 (QStringList{"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"}));
    }

    // Includes never multiply: each file is read once per discovery, by its resolved path, so
    // a file that includes itself five times (or files that include each other) stays as
    // small and quick as it looks.
    void eachFileIsReadOnce_data()
    {
        QTest::addColumn<QStringList>("files"); // name=text pairs; "config" is the main file
        QTest::addColumn<int>("hostLines");
        QTest::newRow("five self-includes")
            << QStringList{"config=Host loop\nInclude config\nInclude config\nInclude config\nInclude config\nInclude ~/.ssh/config\n"}
            << 1;
        // Each file names both itself and the other, yet two Host lines in total are expected, one
        // from each file.
        QTest::newRow("two files include each other")
            << QStringList{"config=Host a\nInclude b\nInclude b\n", "b=Host b\nInclude config\nInclude b\n"} << 2;
        // If the includes were followed each time they appear, five at every level would multiply
        // without end. "./f1" is another spelling of a path already read, so comparing the text of
        // the paths would not be enough.
        QTest::newRow("fans of five between two files")
            << QStringList{"config=Include f1\nInclude f1\nInclude f1\nInclude f1\nInclude f1\n",
                           "f1=Host f1\nInclude f2\nInclude f2\nInclude f2\nInclude f2\nInclude f2\n",
                           "f2=Host f2\nInclude ./f1\nInclude f2\nInclude f2\nInclude f2\nInclude f2\n"}
            << 2;
    }
    void eachFileIsReadOnce()
    {
        QFETCH(QStringList, files);
        QFETCH(int, hostLines);
        // The pair is split at the first "=" only, so the file's text may hold further ones.
        for (const QString &file : files)
            write(sshFolder() + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0), file.section(QLatin1Char('='), 1).toUtf8());
        const QStringList lines = SSHConfigReader::readAllLines(sshFolder() + QStringLiteral("/config"));
        // The filter counts declarations in the joined text, where a file read twice would show
        // its Host line twice. The check on the hosts below could not see that, because a repeated
        // alias is listed once.
        QCOMPARE(lines.filter(QStringLiteral("Host ")).size(), hostLines);
        SSHConfigDiscovery discovery(sshFolder() + QStringLiteral("/config"), QStringLiteral("/usr/bin/ssh"));
        blockingWait(discovery.refresh());
        // Each Host line in these rows declares one alias of its own, so the same number serves
        // for lines and for hosts.
        QCOMPARE(discovery.hosts().size(), hostLines);
    }

    // Discovery runs nothing of the user's configuration, however a line is spelled: ssh
    // accepts a keyword in any case, with blanks, a tab or "=" before its arguments, quoted
    // in part or whole, and so does the reader. Each row includes a file (or holds a block)
    // whose "Match exec" would touch a marker; the host beside it shows the line was read.
    // Both ways of resolving run: the evaluation of our own and, for a host whose name rests on
    // a lookup (lookupBlock), ssh's dump of discovery's copy when the host is opened.
    void aMatchExecNeverRunsInAnySpelling_data()
    {
        QTest::addColumn<QByteArray>("line"); // INC: the included file's path; EXEC: the command
        QTest::addColumn<bool>("asksClient");
        // The first rows reach an included file that holds the exec blocks, and the later ones put
        // the exec criterion directly in the main file. The last includes the file from within a
        // Host block.
        const QList<QByteArray> spellings{
            "Include INC",
            "Include\tINC",
            "Include=INC",
            "Include = INC",
            "include\t\"INC\"",
            "iNCLUDE 'INC'", // (INCLUDE itself would hold the placeholder)
            "\"Include\" INC",
            "In\"clude\" INC",
            "  \tinclude\t=\tINC",
            "Include INC # a comment",
            "Include /nonexistent/none INC",
            "Include INC*",
            "Match exec \"EXEC\"",
            "MATCH=Exec \"EXEC\"",
            "match\tall exec \"EXEC\"",
            "Match host * !exec \"EXEC\"",
            "Match \"exec\" \"EXEC\"",
            "Match host=web exec=\"EXEC\"",
            "Host web\n  Include INC",
        };
        // Each of the 19 spellings runs both ways, which makes 38 rows. Tabs and line breaks are
        // written as escapes in the row names so that a name stays on one line.
        for (const bool asks : {false, true}) {
            for (const QByteArray &spelling : spellings) {
                QTest::newRow(QByteArray(spelling + (asks ? " (ssh's dump)" : " (evaluated)")).replace('\t', "\\t").replace('\n', "\\n").constData())
                    << spelling << asks;
            }
        }
    }
    void aMatchExecNeverRunsInAnySpelling()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, asksClient);
        PelkTest::TempTree tree;
        // The command's only effect is to create this file, so its existence afterwards would
        // prove that some reading ran it.
        const QByteArray marker = QFile::encodeName(tree.path(QStringLiteral("ran")));
        const QByteArray command = "touch " + marker;
        // The two Match blocks hold the command plainly and negated, because finding out either
        // answer would mean running it.
        const QString included = tree.makeFile(QStringLiteral("included"),
                                               "Host fromincluded\n  HostName included.example\nMatch exec \"" + command
                                                   + "\"\n  User fromexec\nMatch !exec \"" + command + "\"\n  Port 2299\n");
        // The replacements work on a copy, since the check on the included host further down still
        // looks for the placeholder in the row's own text.
        const QByteArray lines = QByteArray(line).replace("INC", QFile::encodeName(included)).replace("EXEC", command);
        const QByteArray canonical = asksClient ? QByteArray(lookupBlock) : QByteArray();
        // The host name and port are set ahead of the tested line, so they hold for every
        // spelling. The user is left open on purpose: had the exec block applied, "fromexec" would
        // stand where the login name is expected.
        const QString config = tree.makeFile(QStringLiteral("config"),
                                             canonical + "Host web\n  HostName web.example\n  Port 2201\n" + lines + "\n");
        const QString ssh = loggingSsh(tree);
        SSHConfigDiscovery discovery(config, ssh);
        blockingWait(discovery.refresh());
        // Checked before the host is opened, because from then on a logged run is legitimate in
        // the rows that need a lookup.
        QVERIFY(readAsked(tree).isEmpty());
        QVERIFY(discovery.host(QStringLiteral("web")));
        SSHHost web = *discovery.host(QStringLiteral("web"));
        QCOMPARE(web.lookupOnOpen, asksClient);
        web = blockingWait(SSHConfigDiscovery::resolveForOpening(web, config, ssh));
        QVERIFY(!QFileInfo::exists(QFile::decodeName(marker)));
        // The log must have an entry exactly when the name rests on a lookup, so both a needless
        // run and a missing one fail.
        QCOMPARE(!readAsked(tree).isEmpty(), asksClient);
        // "web.example" has a single dot, which ssh's default limit still allows, so with the
        // lookup block it becomes "web.example.localhost".
        QCOMPARE(describe(web), "web|web.example" + QString(asksClient ? ".localhost" : "") + "|2201|" + loginName() + "|-|-");
        // Without this the test could pass simply because the line was not understood. It covers
        // the rows that include the file outside a Host block.
        if (line.contains("INC") && !line.startsWith("Host web"))
            QVERIFY2(discovery.host(QStringLiteral("fromincluded")), "the include was not read");
        QVERIFY(PelkTest::readFile(config).contains(lines)); // the user's own file untouched
    }

    // What the client is given is discovery's copy, never a line as the user wrote it: a
    // keyword the reader does not need never reaches it, whatever it would do.
    void theCopyHoldsOnlyWhatTheReaderUnderstood()
    {
        PelkTest::TempTree tree;
        const QString other = tree.makeFile(QStringLiteral("other"), "Host other\n  LocalCommand touch x\n");
        // Mixes settings that the copy keeps with ones that would run a command, and adds Match
        // lines whose exec criterion must not survive.
        const QString config = tree.makeFile(
            QStringLiteral("config"),
            "Host web\n  HostName=web.example\n  ProxyCommand sh -c 'touch y'\n  KnownHostsCommand /bin/touch z\n"
            "  PermitLocalCommand yes\n  AddressFamily inet\nInclude\t" + QFile::encodeName(other) + "\nMatch exec true host web\n  Port 1\n"
            "Match user \"a b\"\n  Port 2\nMatch !final exec \"touch w\"\n  Port 3\n");
        SSHConfigReader::Lines read = SSHConfigReader::readConfig(config);
        // The main file and the one it includes each get a copy of their own.
        QCOMPARE(read.files.size(), 2);
        const QString copy = SSHConfigReader::writeInertCopies(read, tree.makeDir(QStringLiteral("copies")));
        // Values come out quoted, ProxyCommand becomes none, and the known-hosts and local command
        // lines are gone. A Match line with exec turns into "!*", a lone negated pattern that can
        // match no host. The header has to remain: without it, port 1 would fall into the Host web
        // block above.
        QCOMPARE(PelkTest::readFile(copy),
                 "Host \"web\"\nhostname \"web.example\"\nProxyCommand none\naddressfamily \"inet\"\nInclude \""
                     + QFile::encodeName(tree.path(QStringLiteral("copies/1.conf"))) + "\"\nMatch host \"!*\"\n"
                     "port \"1\"\nMatch user \"a b\"\nport \"2\"\n"
                     // A "final" still asks for ssh's second reading, as the line it stands for does.
                     "Match final host \"!*\"\nport \"3\"\n");
        // Only the declaration is left of the included file, since its one setting was a local
        // command.
        QCOMPARE(PelkTest::readFile(tree.path(QStringLiteral("copies/1.conf"))), QByteArray("Host \"other\"\n"));
    }

    // A name may hold a blank inside, but one that starts with a blank or a dash is not listed,
    // even when quoted.
    void aQuotedNameIsOneAlias()
    {
        write(sshFolder() + QStringLiteral("/config"),
              "Host \"build server\" 'other one' plain\n  HostName build.example\nHost \"-oProxyCommand=x\" \" lead\"\n");
        const QString config = sshFolder() + QStringLiteral("/config");
        QCOMPARE(SSHConfigReader::parseHostAliases(config), (QStringList{"build server", "other one", "plain"}));
        // Quoted and bare parts that touch join into one word, so "b c" followed by d gives "b
        // cd". A double quote inside single quotes is ordinary text, a backslash keeps the blank
        // in "g h", and an empty pair of quotes still counts as a word.
        QCOMPARE(SSHConfigReader::tokens(QStringLiteral("a \"b c\"d 'e\" f' g\\ h \"\"")),
                 (QStringList{"a", "b cd", "e\" f", "g h", ""}));
        // The second path names no program, which sends discovery to its fallback parser, so both
        // ways of resolving are held to the same rule for quotes.
        for (const QString &ssh : {QStringLiteral("/usr/bin/ssh"), QStringLiteral("/nonexistent/ssh")}) {
            SSHConfigDiscovery discovery(config, ssh);
            blockingWait(discovery.refresh());
            QVERIFY2(discovery.host(QStringLiteral("build server")), qPrintable(ssh));
            QCOMPARE(discovery.host(QStringLiteral("build server"))->hostname, QStringLiteral("build.example"));
            // Cutting the line at its blanks would have produced an alias that starts with the
            // quote sign.
            QVERIFY(!discovery.host(QStringLiteral("\"build")));
        }
    }

    void aFileTooLargeToReadSaysSo()
    {
        const QString config = sshFolder() + QStringLiteral("/config");
        // 4 << 20 is 4194304 bytes, exactly 4 MiB, so the Host line in front takes the file just
        // past the limit.
        write(sshFolder() + QStringLiteral("/big"), "Host big\n" + QByteArray(4 << 20, '#'));
        write(config, "Host small\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(aliases(discovery.hosts()), QStringList{"small"});
        QVERIFY(!discovery.lastError());
        // The oversized include is left out while the hosts of the main file are still listed,
        // together with a message that names the skipped file.
        write(config, "Host small\nInclude big\n");
        blockingWait(discovery.refresh());
        QCOMPARE(aliases(discovery.hosts()), QStringList{"small"});
        QCOMPARE(discovery.lastError().value_or(QString()),
                 QStringLiteral("~/.ssh/big is larger than 4 MiB, so it was not read and its hosts are not listed."));
        // Now the main file itself is too large, so no host is left to list.
        write(config, "Host small\n" + QByteArray(4 << 20, '#'));
        blockingWait(discovery.refresh());
        QVERIFY(discovery.hosts().isEmpty());
        QCOMPARE(discovery.lastError().value_or(QString()),
                 QStringLiteral("~/.ssh/config is larger than 4 MiB, so it was not read and its hosts are not listed."));
        // One good refresh must clear the message of the failed one before it.
        write(config, "Host small\n");
        blockingWait(discovery.refresh());
        QVERIFY(!discovery.lastError());
    }

    // This parser takes no login name, so a host without a User line shows "-" here instead of the
    // account's name.
    void theParserOfOurOwnResolves_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("host");
        QTest::newRow("first value wins")
            << QByteArray("Host web\n  HostName web.example\n  Port 2222\n  Port 22\n  HostName other\n") << "web"
            << "web|web.example|2222|-|-|-";
        // The unusable line does not count as the first value, so the 2200 after it is taken.
        QTest::newRow("a port that is no number is skipped")
            << QByteArray("Host web\n  Port abc\n  Port 2200\n") << "web" << "web|web|2200|-|-|-";
        QTest::newRow("equals sign with spaces or without; quotes go")
            << QByteArray("Host web\n  HostName = spaced.example\n  User \"ada\"\n  Port=9\n") << "web"
            << "web|spaced.example|9|ada|-|-";
        QTest::newRow("missing identity file kept, tilde expanded, proxy none as written")
            << QByteArray("Host web\n  IdentityFile ~/.ssh/missing\n  ProxyJump none\n") << "web"
            << "web|web|22|-|" + Paths::homeDir() + "/.ssh/missing|none";
        // The parser does not weigh Match criteria: the line only closes the Host block, and port
        // 2200 is lost although "host web" would fit.
        QTest::newRow("match ends the block")
            << QByteArray("Host web\n  User ada\n  Match host web\n  Port 2200\n") << "web" << "web|web|22|ada|-|-";
        // "web*" is a pattern and "Web" differs in case, so neither selects this block. Only the
        // last block names the alias exactly.
        QTest::newRow("patterns never apply, exact names do")
            << QByteArray("Host *\n  User star\nHost web* Web\n  User pattern\nHost web\n  User exact\n") << "web"
            << "web|web|22|exact|-|-";
        QTest::newRow("an alias in no block") << QByteArray("Host other\n  Port 1\n") << "web" << "web|web|22|-|-|-";
    }
    void theParserOfOurOwnResolves()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, alias);
        QFETCH(QString, host);
        write(sshFolder() + QStringLiteral("/config"), config);
        QCOMPARE(describe(SSHConfigReader::resolveViaParser(alias, sshFolder() + QStringLiteral("/config"))), host);
    }

    // The include stands above the Host block, so its 2201 is met before 2202. The user, which the
    // included file does not set, still comes from the main file.
    void anIncludedSettingComesFirst()
    {
        write(sshFolder() + QStringLiteral("/first"), "Host web\n  Port 2201\n");
        write(sshFolder() + QStringLiteral("/config"), "Include first\nHost web\n  Port 2202\n  User ada\n");
        QCOMPARE(describe(SSHConfigReader::resolveViaParser(QStringLiteral("web"), sshFolder() + QStringLiteral("/config"))),
                 QStringLiteral("web|web|2201|ada|-|-"));
    }

    // Of the three identity files only the second exists, so that one is taken, and a ProxyJump of
    // none becomes an absent value. The last port line is no number, and the expected port is then
    // 22, not the 2222 given earlier.
    void theClientsDumpIsRead()
    {
        PelkTest::TempTree tree;
        const QString key = tree.makeFile(QStringLiteral("id_test"), "key");
        const QString dump = QStringLiteral("host web\nhostname 10.0.0.5\nport 2222\nuser ada\nidentityfile ~/nowhere\n"
                                            "identityfile %1\nidentityfile %1.second\nproxyjump none\nport x\n")
                                 .arg(key);
        QCOMPARE(describe(SSHConfigReader::parseSSHGOutput(dump, QStringLiteral("web"))),
                 QStringLiteral("web|10.0.0.5|22|ada|%1|-").arg(key));
        // A dump without a host name falls back to the alias for it, and the blank line in the
        // middle does not end the reading.
        QCOMPARE(describe(SSHConfigReader::parseSSHGOutput(QStringLiteral("proxyjump bastion\n\nport 2200\n"),
                                                           QStringLiteral("db"))),
                 QStringLiteral("db|db|2200|-|-|bastion"));
    }

    // The same hosts whether resolved by our own evaluation or by the client's dump, and the
    // client never gets an alias, host name or user that could be read as an option.
    void discoveryResolvesAsTheClientAndNeverPassesItAnOption_data()
    {
        QTest::addColumn<bool>("asksClient");
        QTest::newRow("evaluated") << false;
        QTest::newRow("asked of ssh as it is opened") << true;
    }
    void discoveryResolvesAsTheClientAndNeverPassesItAnOption()
    {
        QFETCH(bool, asksClient);
        // ssh itself, pointed at this test's configuration, logging what it was asked.
        PelkTest::TempTree tree;
        // The closing block says "always" because "beta" has a jump host, and with "yes" its name
        // would not be looked up. It stands last, so it adds to the hosts above without overriding
        // their values.
        const QString config = tree.makeFile(
            QStringLiteral("config"),
            "Host beta\n  HostName beta.example\n  User ada\n  ProxyJump jump.example\n"
            "Host Alpha\n  HostName alpha.example\n  Port 2222\nHost gamma -oProxyCommand=touch\n"
            "Host evil\n  HostName -oProxyCommand=touch\nHost baduser\n  User -x\n"
            + QByteArray(asksClient ? "Host *\n  CanonicalizeHostname always\n  CanonicalDomains localhost\n" : ""));
        const QString ssh = loggingSsh(tree);
        SSHConfigDiscovery discovery(config, ssh);
        blockingWait(discovery.refresh());
        QStringList described;
        // Every listed host is opened, not only resolved, since for the second row opening is the
        // step that runs ssh.
        for (const SSHHost &host : discovery.hosts())
            described << describe(blockingWait(SSHConfigDiscovery::resolveForOpening(host, config, ssh)));
        // Sorted by alias without case; a host whose name or user would be an option is left out.
        const QString me = loginName();
        const QString domain = asksClient ? QStringLiteral(".localhost") : QString();
        QCOMPARE(described, (QStringList{"Alpha|alpha.example" + domain + "|2222|" + me + "|-|-",
                                         "beta|beta.example" + domain + "|22|ada|-|jump.example",
                                         "gamma|gamma" + domain + "|22|" + me + "|-|-"}));
        // Looking up a host by alias respects case, although the list is sorted without regard to
        // it.
        QVERIFY(discovery.host(QStringLiteral("beta")) && !discovery.host(QStringLiteral("Beta")));
        const QByteArray asked = readAsked(tree);
        // The log holds the arguments exactly as ssh received them, so a refused name that had
        // slipped through would show up here.
        QVERIFY2(!asked.contains("ProxyCommand"), asked.constData());
        QCOMPARE(asked.count("-G "), asksClient ? 3 : 0); // one dump per host opened that rests on a lookup
    }

    // Our own evaluation gives what the client's own dump gives, for the rules it knows.
    void theEvaluationAgreesWithTheClient_data()
    {
        QTest::addColumn<QByteArray>("config"); // DIR: the test's folder
        QTest::addColumn<QString>("alias");
        // "wxb" matches "w?b" and gets User question, then Port 9 from the last block. "wob" fits
        // the same pattern but is ruled out by "!wob", so it gets User star.
        const QByteArray blocks = "Host web\n  HostName Web.Example\n  Port 2200\nHost w?b !wob\n  User question\n"
                                  "Host *\n  User star\n  Port 9\n";
        for (const char *alias : {"web", "Web", "wob", "wxb", "other"})
            QTest::newRow(QByteArray(QByteArray("first value wins, patterns: ") + alias).constData()) << blocks << QString::fromLatin1(alias);
        // "%h" stands for the name being connected to and "%%" for a single percent sign.
        QTest::newRow("host name tokens") << QByteArray("Host *\n  HostName %h.Corp%%x\n") << "Node";
        QTest::newRow("host name in lower case") << QByteArray("Host *\n  HostName MyHost.Example\n") << "x";
        QTest::newRow("an address as written") << QByteArray("Host *\n  HostName FE80::1\n") << "x";
        QTest::newRow("an alias in lower case") << QByteArray("Host x\n") << "MixedCase";
        QTest::newRow("equals and quotes") << QByteArray("HOST=web\n  hostname = \"a.example\"\n  Port=\"2201\"\n  USER\tada\n")
                                           << "web";
        // For "web" the host name is "real.example" by the time the first Match is weighed, which
        // gives User byhost. The originalhost line still sees the alias and gives port 2000. The
        // negated list does not hold "real.example" and the user fits, so the jump host applies.
        // Match all comes too late to change the port.
        const QByteArray matches =
            "Host web\n  HostName real.example\nMatch host REAL.*\n  User byhost\nMatch originalhost WEB\n  Port 2000\n"
            "Match !host web,other user byhost\n  ProxyJump j1\nMatch localuser LOCAL\n  IdentityFile DIR/key\n"
            "Match all\n  Port 1\n";
        QTest::newRow("match criteria") << matches << "web";
        QTest::newRow("match criteria, another alias") << matches << "other";
        // The HostName line stands below the Match, so the criterion is weighed against plain
        // "bad", which does not fit "*.example".
        QTest::newRow("match negations in a list")
            << QByteArray("Match host *.example,!bad.example\n  User listed\nHost *\n  HostName %h.example\n") << "bad";
        QTest::newRow("match all") << QByteArray("Match all\n  Port 2\nHost x\n  Port 3\n") << "x";
        QTest::newRow("include in a block that applies")
            << QByteArray("Host web\n  Include DIR/included\n  User afterwards\n") << "web";
        // The included file has a block for "web", but it sits inside a block for another host, so
        // its port 1000 must not apply.
        QTest::newRow("include in a block that does not")
            << QByteArray("Host other\n  Include DIR/included\n  User afterwards\nHost web\n  User plain\n") << "web";
        // The block around an include applies again after it, whatever block the included file
        // ended in (one of patterns, looked at for every name, or a match).
        QTest::newRow("include that ends in a block that does not apply")
            << QByteArray("Host web\n  Include DIR/endsInPattern\n  User afterwards\n") << "web";
        QTest::newRow("include that ends in a match that does not apply")
            << QByteArray("Host web\n  Include DIR/endsInMatch\n  User afterwards\n") << "web";
        QTest::newRow("include at the top that ends in a block that does not apply")
            << QByteArray("Include DIR/endsInPattern\nUser afterwards\n") << "web";
        // The glob finds both "inc2" and "included", one giving the user and the other the port,
        // while the path that matches nothing is passed over.
        QTest::newRow("include of patterns") << QByteArray("Include DIR/inc* DIR/nothing\n") << "web";
        // Whichever of ProxyCommand and ProxyJump comes first shuts out the other, so no jump host
        // is expected here. The next row turns the order round.
        QTest::newRow("proxy command first") << QByteArray("Host *\n  ProxyCommand nc %h %p\n  ProxyJump j\n") << "x";
        QTest::newRow("proxy jump first") << QByteArray("Host *\n  ProxyJump ada@J.example:2222,b\n  ProxyCommand nc\n") << "x";
        QTest::newRow("proxy jump none") << QByteArray("Host *\n  ProxyJump none\n  ProxyJump j\n") << "x";
        // The alias is "b", so "+23" is the value that counts. The quoted " 24" also applies to it
        // but comes later.
        QTest::newRow("port forms") << QByteArray("Host a\n  Port 022\nHost b\n  Port +23\nHost c\n  Port ssh\nHost *\n  Port \" 24\"\n")
                                    << "b";
        QTest::newRow("a key file") << QByteArray("Host *\n  IdentityFile DIR/missing\n  IdentityFile DIR/key\n") << "x";
        // (ssh refuses a host name with a blank on its command line: no dump to agree with)
        QTest::newRow("a quoted alias") << QByteArray("Host \"build-server\" plain\n  HostName build.example\n") << "build-server";
        QTest::newRow("a quoted jump host, kept as written") << QByteArray("Host *\n  ProxyJump \"j.example\"\n") << "x";
        QTest::newRow("a jump host up to its first blank") << QByteArray("Host *\n  ProxyJump j.example , k # near\n") << "x";
    }
    void theEvaluationAgreesWithTheClient()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, alias);
        PelkTest::TempTree tree;
        const QByteArray dir = QFile::encodeName(tree.root());
        tree.makeFile(QStringLiteral("key"), "key");
        tree.makeFile(QStringLiteral("included"), "Host web\n  Port 1000\nHost zzz\n  Port 5\n");
        tree.makeFile(QStringLiteral("inc2"), "Host web\n  User second\n");
        tree.makeFile(QStringLiteral("endsInPattern"), "Host web\n  Port 1000\nHost zz*\n  Port 5\n");
        tree.makeFile(QStringLiteral("endsInMatch"), "Host web\n  Port 1000\nMatch originalhost zz*\n  Port 5\n");
        // LOCAL becomes the name of the account running the test, so the localuser criterion holds
        // on whatever machine it runs.
        const QString file = tree.makeFile(QStringLiteral("config"), QByteArray(config).replace("DIR", dir).replace("LOCAL", loginName().toUtf8()));
        // Opening is not involved here: the evaluator is compared directly with a fresh dump of
        // the same file.
        const std::optional<SSHHost> client = SSHConfigReader::resolveViaSSHCLI(alias, QStringLiteral("/usr/bin/ssh"), file);
        QVERIFY2(client, "ssh gave no dump");
        const SSHConfigReader::Lines read = SSHConfigReader::readConfig(file);
        const SSHConfigEvaluator evaluator(read, loginName());
        QCOMPARE(describe(evaluator.resolve(alias)), describe(*client));
    }

    // A port is read as ssh reads it; one that is no port stays what it is, so that the
    // connection made of it refuses it (as ssh refuses it), never port 22 in its place.
    void aPortIsReadAsSshReadsIt_data()
    {
        QTest::addColumn<QByteArray>("port");
        // The expected value has 64 bits so that a port outside the valid range can be told apart
        // from one that has wrapped round.
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plain") << QByteArray("2222") << qint64(2222);
        QTest::newRow("leading zero") << QByteArray("022") << qint64(22);
        QTest::newRow("sign") << QByteArray("+23") << qint64(23);
        QTest::newRow("service name") << QByteArray("ssh") << qint64(22);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("past 65535") << QByteArray("65536") << qint64(65536);
        QTest::newRow("past 31 bits") << QByteArray("2147483649") << qint64(2147483649LL);
        // This is 2^32 + 22, so keeping only the low 32 bits would quietly turn it into port 22.
        QTest::newRow("past 32 bits") << QByteArray("4294967318") << qint64(4294967318LL);
        // A value too large for 64 bits stops at the largest one, which is still no valid port.
        QTest::newRow("past 64 bits") << QByteArray("99999999999999999999999") << std::numeric_limits<qint64>::max();
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
        QTest::newRow("no number") << QByteArray("22abc") << qint64(0);
    }
    void aPortIsReadAsSshReadsIt()
    {
        QFETCH(QByteArray, port);
        QFETCH(qint64, expected);
        PelkTest::TempTree tree;
        const QString config = tree.makeFile(QStringLiteral("config"), "Host web\n  Port " + port + "\n");
        for (const QString &ssh : {QStringLiteral("/usr/bin/ssh"), QStringLiteral("/nonexistent/ssh")}) {
            SSHConfigDiscovery discovery(config, ssh);
            blockingWait(discovery.refresh());
            QVERIFY(discovery.host(QStringLiteral("web")));
            // The parser of our own passes over a line that is no port at all.
            const qint64 shown = ssh.startsWith(QLatin1String("/nonexistent")) && port == "22abc" ? 22 : expected;
            QCOMPARE(discovery.host(QStringLiteral("web"))->port, shown);
        }
        // The client gives a dump only for a usable port, so for the values outside 1 to 65535 the
        // absence of a dump is the agreement being tested.
        const bool sshAgrees = expected >= 1 && expected <= 65535;
        QCOMPARE(SSHConfigReader::resolveViaSSHCLI(QStringLiteral("web"), QStringLiteral("/usr/bin/ssh"), config).has_value(), sshAgrees);
    }

    // A copy that a killed discovery left behind is removed by the next start; a copy in use
    // by a discovery that runs, and anything not ours, stays.
    void copiesLeftByAKilledRunAreRemoved()
    {
        PelkTest::TempTree tree;
        // A process that has ended, and been reaped: its id names no one now.
        const pid_t child = ::fork();
        // The child leaves through _exit at once, so it runs none of the exit handlers and flushes
        // none of the buffers copied from the test process.
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        int status = 0;
        // Until it is waited for, an ended child keeps its process id as a zombie and would still
        // look alive.
        QCOMPARE(::waitpid(child, &status, 0), child);
        const qint64 deadPid = child;
        // A copy folder carries the id of the process that made it, which is how a leftover is
        // told from one in use. The folder below carries this test's own id and therefore has to
        // stay.
        const QString dead = tree.makeDir(QStringLiteral("pelk-ssh-config-%1-AbC123").arg(deadPid));
        tree.makeFile(QStringLiteral("pelk-ssh-config-%1-AbC123/0.conf").arg(deadPid), "Host x\n");
        const QString live = tree.makeDir(QStringLiteral("pelk-ssh-config-%1-XyZ789").arg(::getpid()));
        tree.makeFile(QStringLiteral("pelk-ssh-config-%1-XyZ789/0.conf").arg(::getpid()), "Host x\n");
        // These single files have no process id in their names, so age decides. The first is dated
        // ten minutes back below and goes, while the second is fresh and stays.
        const QString oldCopy = tree.makeFile(QStringLiteral("pelk-ssh-config-Qw3rTy"), "Host x\n");
        const QString newCopy = tree.makeFile(QStringLiteral("pelk-ssh-config-N3wOne"), "Host x\n");
        const QString other = tree.makeFile(QStringLiteral("pelk-ssh-config-notours.txt"), "x");
        const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-600);
        QFile old(oldCopy);
        QVERIFY(old.open(QIODevice::ReadWrite) && old.setFileTime(past, QFileDevice::FileModificationTime));
        old.close();
        // The two counted are the dead process's folder and the old single file. The checks that
        // follow make sure it was these two and not others.
        QCOMPARE(SSHConfigDiscovery::removeLeftCopies(tree.root()), 2);
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(!QFileInfo::exists(oldCopy));
        QVERIFY(QFileInfo::exists(live + QStringLiteral("/0.conf")));
        QVERIFY(QFileInfo::exists(newCopy));
        QVERIFY(QFileInfo::exists(other));
    }

    // Discovery's own copies go when the dump is done.
    void noCopyStaysBehind()
    {
        PelkTest::TempTree tree;
        // The lookup block is what makes opening go through ssh, and with it through a copy on
        // disk.
        const QString config = tree.makeFile(QStringLiteral("config"), QByteArray(lookupBlock) + "Host web\n");
        SSHConfigDiscovery discovery(config, loggingSsh(tree));
        blockingWait(discovery.refresh());
        QVERIFY(discovery.host(QStringLiteral("web")) && discovery.host(QStringLiteral("web"))->lookupOnOpen);
        QCOMPARE(blockingWait(SSHConfigDiscovery::resolveForOpening(*discovery.host(QStringLiteral("web")), config,
                                                                    discovery.sshPath())).hostname,
                 QStringLiteral("web.localhost"));
        // Shows that ssh really was run. If it had not been, finding no copy below would say
        // nothing about the clean-up.
        QVERIFY(!readAsked(tree).isEmpty());
        // The name is narrowed to this process's id, so copies made by other processes do not
        // disturb the result. Hidden entries, files and folders all count.
        const QStringList left = QDir(QDir::tempPath()).entryList({QStringLiteral("pelk-ssh-config-%1-*").arg(::getpid())},
                                                                  QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // The "-" in the user's place shows that the fallback parser answered, since the evaluator
    // would have filled in the login name.
    void withoutTheClientEveryAliasFallsBack()
    {
        write(sshFolder() + QStringLiteral("/config"), "Host web\n  HostName web.example\n  Port 2222\n");
        SSHConfigDiscovery discovery(sshFolder() + QStringLiteral("/config"), QStringLiteral("/nonexistent/ssh"));
        blockingWait(discovery.refresh());
        QCOMPARE(discovery.hosts().size(), 1);
        QCOMPARE(describe(discovery.hosts().constFirst()), QStringLiteral("web|web.example|2222|-|-|-"));
    }

    // Covers both ways a file gets saved, rewritten in place and replaced by a rename, and then
    // the preference that stops discovery.
    void aSaveIsNoticedAndTheSwitchTurnsItOff()
    {
        const QString config = sshFolder() + QStringLiteral("/config");
        write(config, "Host one\n");
        SSHConfigDiscovery discovery(config, QStringLiteral("/nonexistent/ssh"), &PreferencesStore::shared());
        blockingWait(discovery.refresh());
        discovery.startWatching();
        QVERIFY(discovery.isWatching());
        write(config, "Host one two\n");
        // The change is noticed through the event loop, so the list is polled until it matches or
        // the macro's time limit runs out.
        QTRY_COMPARE(aliases(discovery.hosts()), (QStringList{"one", "two"}));
        // Two replacements in a row, because each rename puts a new file at the path. The second
        // is noticed only if watching carried on with the first new file.
        for (const QByteArray &text : {QByteArray("Host three\n"), QByteArray("Host four\n")}) {
            write(config + QStringLiteral(".new"), text);
            // The system call is used because it replaces an existing target in one step, whereas
            // QFile::rename refuses to overwrite one.
            QVERIFY(::rename(QFile::encodeName(config + QStringLiteral(".new")).constData(), QFile::encodeName(config).constData()) == 0);
            // The first five characters are "Host ", so what remains after trimming is the alias.
            QTRY_COMPARE(aliases(discovery.hosts()), QStringList{QString::fromLatin1(text.mid(5).trimmed())});
        }
        // With the switch off, a refresh empties the list, and the request to watch that follows
        // must have no effect.
        PreferencesStore::shared().setDiscoverSSHHosts(false);
        blockingWait(discovery.refresh());
        QVERIFY(discovery.hosts().isEmpty());
        discovery.startWatching();
        QVERIFY(!discovery.isWatching());
    }

private:
    static QString sshFolder() { return Paths::homeDir() + QStringLiteral("/.ssh"); }

    // ssh that notes each run's arguments in the tree's file "asked" before it runs.
    static QString loggingSsh(PelkTest::TempTree &tree)
    {
        const QString log = tree.path(QStringLiteral("asked"));
        // Through exec the script is replaced by ssh with unchanged arguments, so its output and
        // exit status are the client's own. The log path stands in single quotes and must not
        // contain one.
        const QString ssh = tree.makeFile(QStringLiteral("ssh"), "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(log)
                                                                     + "'\nexec /usr/bin/ssh \"$@\"\n");
        makeExecutable(ssh);
        return ssh;
    }
    // Empty content is taken by the tests to mean that ssh was not run in this tree.
    static QByteArray readAsked(const PelkTest::TempTree &tree) { return PelkTest::readFile(tree.path(QStringLiteral("asked"))); }
};

// As the Q_OBJECT class is defined in this .cpp file, its moc output has to be compiled in here as
// well.
PELK_TEST_CLASS(SSHConfigDiscoveryTest)
#include "SSHConfigDiscoveryTest.moc"
