/*
 * Checks the rules that expand a leading tilde and variables written as $NAME or ${NAME}, and the
 * reverse step that shortens a path for display. Text that fits no rule must come back unchanged,
 * so many rows expect their own input. The variable rows bring their own environment, which keeps
 * them independent of the process; a separate test covers the call that reads the real one.
 */
#include "TestRegistry.h"

#include "Models/Navigation/PathExpansion.h"

#include <QFile>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace Pelk;

namespace {
// The password database's entry for the user running the tests.
std::pair<QString, QString> currentUser()
{
    // getpwuid() returns a record that later calls may overwrite, so both fields are copied into
    // strings right away.
    const passwd *entry = getpwuid(getuid());
    return {QFile::decodeName(entry->pw_name), QFile::decodeName(entry->pw_dir)};
}
} // namespace

// Tilde and variable expansion as typed locations use it: our own rules, never a shell's.
class PathExpansionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tildeExpansion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString home = PathExpansion::homeFolder();
        // Two home folders are in play and they can differ: a bare "~" means homeFolder(), while
        // "~name" means the folder given in the password database.
        const auto [name, userHome] = currentUser();
        QTest::newRow("alone") << "~" << home;
        QTest::newRow("before a slash") << "~/Documents" << home + "/Documents";
        QTest::newRow("named user") << QStringLiteral("~%1/x").arg(name) << userHome + "/x";
        QTest::newRow("named user alone") << QStringLiteral("~%1").arg(name) << userHome;
        QTest::newRow("unknown user stays") << "~no-such-user-pelk/x" << "~no-such-user-pelk/x";
        QTest::newRow("not leading") << "a~/b" << "a~/b";
        // A tilde is expanded at the very start of the text and nowhere else, not even when it is
        // a whole folder name.
        QTest::newRow("inside a path") << "/x/~" << "/x/~";
        QTest::newRow("empty") << "" << "";
        // A shell would run this; here it is only a (missing) user name.
        QTest::newRow("command substitution is text") << "~$(touch /tmp/pelk-pwned)/x" << "~$(touch /tmp/pelk-pwned)/x";
    }
    void tildeExpansion()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PathExpansion::expandTilde(text), expected);
    }

    void environmentVariables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("expected");
        const QStringList home{"HOME=/h"};
        QTest::newRow("braced") << "${HOME}/Projects" << home << "/h/Projects";
        QTest::newRow("bare") << "$HOME/Projects" << home << "/h/Projects";
        QTest::newRow("names are case-sensitive") << "$home/x" << home << "$home/x";
        QTest::newRow("undefined stays") << "$NOPE/x" << home << "$NOPE/x";
        QTest::newRow("undefined braced stays") << "${NOPE}/x" << home << "${NOPE}/x";
        // The name runs on as far as it can, so this asks for "HOMEx", which is undefined. HOME is
        // not replaced inside it.
        QTest::newRow("the longest name is taken") << "$HOMEx" << home << "$HOMEx";
        // "${A}" gives "$B", and that result is still open to bare replacement, which turns it
        // into "/b".
        QTest::newRow("braced value scanned again") << "${A}" << QStringList{"A=$B", "B=/b"} << "/b";
        // The bare form is replaced once: "$A" gives "$B" and it stays at that. This also means
        // that a value cannot trigger an endless chain of bare replacements.
        QTest::newRow("bare value not scanned again") << "$A" << QStringList{"A=$B", "B=/b"} << "$B";
        QTest::newRow("adjacent") << "$A$B" << QStringList{"A=1", "B=2"} << "12";
        // The environment does hold "1x", so it is the rule for names that keeps the text, not a
        // missing variable.
        QTest::newRow("name starts with a letter") << "$1x" << QStringList{"1x=no"} << "$1x";
        // An underscore may begin a name, and the slash ends it, so both forms find "_u".
        QTest::newRow("underscore") << "$_u/${_u}" << QStringList{"_u=z"} << "z/z";
        QTest::newRow("unclosed brace") << "${A" << QStringList{"A=1"} << "${A";
        // The bare name ends before the brace, which then stays as ordinary text.
        QTest::newRow("stray brace") << "$A}" << QStringList{"A=1"} << "1}";
        QTest::newRow("no shell") << "$(id)`id`" << home << "$(id)`id`";
    }
    void environmentVariables()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, variables);
        QFETCH(QString, expected);
        QHash<QString, QString> environment;
        // The text is cut at the first "=": section 0 is the name and everything from section 1 on
        // is the value, so a value may contain "=" itself.
        for (const QString &variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QCOMPARE(PathExpansion::expandEnvironmentVariables(text, environment), expected);
    }

    void processEnvironmentIsReadWhenExpanding()
    {
        qputenv("PELK_NAV_TEST", "/from/env");
        QCOMPARE(PathExpansion::expandEnvironmentVariables(QStringLiteral("$PELK_NAV_TEST/x")), QStringLiteral("/from/env/x"));
        qunsetenv("PELK_NAV_TEST");
        // The same text gives another result once the variable is gone, so the environment must
        // not be cached between calls.
        QCOMPARE(PathExpansion::expandEnvironmentVariables(QStringLiteral("$PELK_NAV_TEST/x")), QStringLiteral("$PELK_NAV_TEST/x"));
    }

    void displayPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home") << "/Users/ann" << "~";
        QTest::newRow("inside") << "/Users/ann/Documents" << "~/Documents";
        // Sharing the first letters is not enough: the home path must be followed by a slash or by
        // the end of the text.
        QTest::newRow("sibling sharing the prefix") << "/Users/anna" << "/Users/anna";
        QTest::newRow("elsewhere") << "/tmp" << "/tmp";
        QTest::newRow("root") << "/" << "/";
    }
    void displayPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The home folder is passed in, so the rows hold on any account.
        QCOMPARE(PathExpansion::displayPath(path, QStringLiteral("/Users/ann")), expected);
    }
};

PELK_TEST_CLASS(PathExpansionTest)
#include "PathExpansionTest.moc"
