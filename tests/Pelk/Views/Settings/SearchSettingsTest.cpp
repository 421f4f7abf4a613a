/*
 * Drives the search settings pane through simulated key presses and clicks, then checks the
 * widgets as well as the JSON that reaches the standard defaults file. The pane works on the
 * shared PreferencesStore, so the defaults are reset before each test to keep one test's typing
 * out of the next. The last test also runs a SearchCollector over a temporary tree before and
 * after an edit, which shows that patterns typed in the pane reach the walk.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Views/Settings/SearchSettingsView.h"
#include "Views/Sheets/SearchSheet/SearchCollector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Pelk;

namespace {

// Sorted, so that comparisons don't depend on the order in which the walk finds files. Folders are
// dropped: two files of one name in different folders would appear as two equal entries.
QStringList foundNames(const SearchCollector &collector)
{
    QStringList names;
    for (const SearchResult &result : collector.results())
        names << result.url.fileName();
    names.sort();
    return names;
}

} // namespace

class SearchSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function.
    void init() { PelkTest::resetStandardDefaults(); }

    void aFreshInstallShowsTheDefaults()
    {
        SearchSettingsView pane(PreferencesStore::shared());
        auto *index = PelkTest::named<QCheckBox>(&pane, QStringLiteral("useSpotlight"));
        QVERIFY(index->isChecked());
        QCOMPARE(index->text(), QStringLiteral("Use the file index when available"));
        QVERIFY(!PelkTest::named<QCheckBox>(&pane, QStringLiteral("searchContent"))->isChecked());
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("maxResultCount"))->currentText(), QStringLiteral("200"));
        QCOMPARE(PelkTest::named<QComboBox>(&pane, QStringLiteral("searchScope"))->currentText(),
                 QStringLiteral("Current Folder"));
        QCOMPARE(pane.exclusionsEditor()->toPlainText(), QStringLiteral(".git\nnode_modules\n.build\nDerivedData"));
        // Building and filling the pane must not count as a change. The helper flushes first, so a
        // write still pending would show up here too.
        QVERIFY(PelkTest::writtenDefaults().isEmpty());
    }

    // The editor stores exactly what is typed; clearing stores the empty text; "Reset to
    // defaults" puts the four patterns back and touches nothing else.
    void exclusionsAreStoredAsTyped()
    {
        PreferencesStore &prefs = PreferencesStore::shared();
        SearchSettingsView pane(prefs);
        QPlainTextEdit *editor = pane.exclusionsEditor();
        editor->setFocus();
        // Without this move the typing would not be sure to land after the last pattern.
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("build  "));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        // Nothing is trimmed: the two spaces after "build" and the two final Returns come back as
        // "build  \n\n".
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("searchExcludePatterns")).toString(),
                 QStringLiteral(".git\nnode_modules\n.build\nDerivedData\nbuild  \n\n"));

        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(PelkTest::writtenDefaults().value(QStringLiteral("searchExcludePatterns")).toString(), QString());

        // Three other preferences are changed before the reset, so the checks below can tell a
        // reset of the exclusions alone from one that clears everything.
        PelkTest::named<QCheckBox>(&pane, QStringLiteral("searchContent"))->click();
        PelkTest::named<QComboBox>(&pane, QStringLiteral("maxResultCount"))->setCurrentIndex(3);
        PelkTest::named<QComboBox>(&pane, QStringLiteral("searchScope"))->setCurrentIndex(2);
        PelkTest::named<QPushButton>(&pane, QStringLiteral("resetExclusions"))->click();
        const QJsonObject written = PelkTest::writtenDefaults();
        QCOMPARE(written.value(QStringLiteral("searchExcludePatterns")).toString(),
                 QStringLiteral(".git\nnode_modules\n.build\nDerivedData"));
        QCOMPARE(editor->toPlainText(), QStringLiteral(".git\nnode_modules\n.build\nDerivedData"));
        QCOMPARE(written.value(QStringLiteral("searchContent")), QJsonValue(true));
        // Choices are stored as words, not as combo indexes: index 3 became "unlimited" and index
        // 2 of the scopes "everywhere".
        QCOMPARE(written.value(QStringLiteral("maxResultCount")), QJsonValue(QStringLiteral("unlimited")));
        QCOMPARE(written.value(QStringLiteral("searchScope")), QJsonValue(QStringLiteral("everywhere")));
        // Never touched above, so its absence shows that the reset writes no defaults for other
        // preferences.
        QVERIFY(!written.contains(QStringLiteral("useSpotlight")));
    }

    // A pattern added in the pane is left out of the next search walk.
    void anAddedPatternIsSkippedByTheNextWalk()
    {
        PelkTest::TempTree tree;
        tree.makeFile(QStringLiteral("src/main.c"));
        tree.makeFile(QStringLiteral("vendor/lib/zlib.c"));
        tree.makeFile(QStringLiteral("out/main.o"));
        SearchSettingsView pane(PreferencesStore::shared());
        SearchQuery query;
        query.scope = SearchScope::currentFolder(tree.url());
        SearchCollector collector;
        // A baseline walk: no default pattern matches these files, so all three are found and a
        // later absence must come from the new patterns.
        collector.run(query);
        // Results are read only once the walk has ended; the macro keeps the event loop running
        // while it waits.
        QTRY_VERIFY(!collector.isRunning());
        QCOMPARE(foundNames(collector), (QStringList{"main.c", "main.o", "zlib.c"}));

        QPlainTextEdit *editor = pane.exclusionsEditor();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Return);
        // A bare name drops a folder with all beneath it: zlib.c lies two levels down, in
        // vendor/lib. The "*.o" below matches by file name instead and takes out/main.o.
        QTest::keyClicks(editor, QStringLiteral("vendor"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("*.o"));
        // The query is unchanged and the collector is reused, so the new patterns have to be
        // picked up from the preferences at the start of this run.
        collector.run(query);
        QTRY_VERIFY(!collector.isRunning());
        QCOMPARE(foundNames(collector), QStringList{"main.c"});
    }
};

PELK_TEST_CLASS(SearchSettingsTest)
#include "SearchSettingsTest.moc"
