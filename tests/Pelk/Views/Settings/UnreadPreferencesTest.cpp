/*
 * Holds the list of unread preferences to the source code itself: it loads the product's headers
 * and sources, searches them for uses of a preference, and compares the result with
 * UnreadPreferences. The same list then decides what the settings window must say, so controls,
 * notes and list are checked against each other. The per-preference tests take their rows from the
 * meta-object of PreferencesStore, so a new property is covered without a change here. One
 * settings window is built at the start and shared by the tests.
 */
#include "TestRegistry.h"
#include "SettingsTestSupport.h"

#include "Models/Preferences/PreferencesStore.h"
#include "Models/Preferences/UnreadPreferences.h"
#include "Views/Settings/PelkSettingsView.h"
#include "Views/Settings/SettingsNotes.h"
#include "SourceRoot.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace Pelk;

namespace {

// Every header and source of the product, by its path under the source root.
const QHash<QString, QString> &productSources()
{
    // Read once and kept, since the searches below run again for each data row.
    static const QHash<QString, QString> sources = [] {
        QHash<QString, QString> read;
        // The root ends in a slash so that cutting it off leaves a path that starts with Pelk/ or
        // PelkCore/, the form that isWriterOnly and isOtherUse compare with.
        const QString root = PelkTest::sourceRoot() + QLatin1Char('/');
        for (const QString &folder : {QStringLiteral("Pelk"), QStringLiteral("PelkCore")}) {
            QDirIterator it(root + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    read.insert(path.mid(root.size()), QString::fromUtf8(file.readAll()));
            }
        }
        return read;
    }();
    return sources;
}

// The settings write the preferences and the URL scheme's set-preference list names them:
// neither reads one for Pelk to act on.
bool isWriterOnly(const QString &path)
{
    // Folders are matched with their closing slash, so a sibling such as Pelk/Views/SettingsExtra/
    // would still count as a reader.
    return path.startsWith(QLatin1String("Pelk/Views/Settings/")) || path.startsWith(QLatin1String("Pelk/Models/Preferences/"))
        || path == QLatin1String("Pelk/Models/URLScheme/SetPrefAllowList.cpp");
}

// Files that name a preference's key for something else of the same name.
bool isOtherUse(const QString &key, const QString &path)
{
    // A queued job's own conflict policy, stored in the queue's file.
    return key == QLatin1String("conflictPolicy") && path == QLatin1String("PelkCore/Transfers/TransferQueueFile.cpp");
}

// The product's files, outside the settings, that read the preference: its getter, its change
// signal or member pointers to either, or its key.
QStringList readersOf(const QString &property, const QString &key)
{
    const QString name = QRegularExpression::escape(property);
    // For a property p with key k this finds p(), PreferencesStore::p, PS::pChanged and k in
    // double quotes. A setter call with an argument does not match, nor does a longer name that
    // merely ends in p. The text is not parsed, so a mention inside a comment counts as well.
    const QRegularExpression use(QStringLiteral("\\b%1\\(\\)|(PreferencesStore|PS)::%1(Changed)?\\b|\"%2\"")
                                     .arg(name, QRegularExpression::escape(key)));
    QStringList readers;
    for (auto it = productSources().cbegin(); it != productSources().cend(); ++it) {
        if (!isWriterOnly(it.key()) && !isOtherUse(key, it.key()) && use.match(it.value()).hasMatch())
            readers << it.key();
    }
    // The hash has no fixed order, so the names are sorted to keep failure messages the same from
    // run to run.
    readers.sort();
    return readers;
}

} // namespace

// Each control of a preference that nothing reads says so, and no other control does; the
// list of unread preferences follows the sources.
class UnreadPreferencesTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<PelkSettingsView> m_window;

    // Stands outside the slots, so Qt Test does not run it as a test; two of the _data functions
    // call it for their rows.
    static void eachPreference()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("unread");
        const QMetaObject &meta = PreferencesStore::staticMetaObject;
        // Starting at the offset leaves out inherited properties such as QObject's objectName.
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QString property = QString::fromLatin1(meta.property(i).name());
            QTest::newRow(qPrintable(property)) << property << UnreadPreferences::contains(property);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        PelkTest::resetStandardDefaults();
        m_window = std::make_unique<PelkSettingsView>(SettingsContext{});
    }
    // Widgets have to be destroyed while the application object still exists, so the window is
    // released here and not with the test object.
    void cleanupTestCase() { m_window.reset(); }

    void listNamesOnlyPreferences()
    {
        const QStringList keys = PreferencesStore::keys();
        const QMetaObject &meta = PreferencesStore::staticMetaObject;
        // A name that is no property, left behind by a rename for instance, gives index -1 and
        // fails.
        for (const QString &property : UnreadPreferences::properties())
            QVERIFY2(meta.indexOfProperty(qPrintable(property)) >= 0, qPrintable(property));
        // The set drops repeats, so equal sizes mean that no name is listed twice.
        QCOMPARE(UnreadPreferences::properties().size(), QSet<QString>(UnreadPreferences::properties().cbegin(),
                                                                        UnreadPreferences::properties().cend()).size());
        QVERIFY(UnreadPreferences::properties().size() < keys.size());
    }

    void readersMatchTheList_data() { eachPreference(); }
    void readersMatchTheList()
    {
        QFETCH(QString, property);
        QFETCH(bool, unread);
        const QMetaObject &meta = PreferencesStore::staticMetaObject;
        // Keys are paired with properties by position: with an offset of 1, the property at index
        // 4 takes key 3. The order of keys() must therefore follow the order in which the
        // properties are declared.
        const QString key = PreferencesStore::keys().at(meta.indexOfProperty(qPrintable(property)) - meta.propertyOffset());
        const QStringList readers = readersOf(property, key);
        // The list can be wrong in two ways, and both fail: a listed preference has gained a
        // reader, or an unlisted one has none.
        if (unread)
            QVERIFY2(readers.isEmpty(), qPrintable(property + QStringLiteral(" is read by ") + readers.join(u", ")
                                                   + QStringLiteral(": take it off UnreadPreferences")));
        else
            QVERIFY2(!readers.isEmpty(), qPrintable(property + QStringLiteral(" is read by nothing: add it to UnreadPreferences")));
    }

    void controlsSayWhetherPelkActs_data() { eachPreference(); }
    void controlsSayWhetherPelkActs()
    {
        QFETCH(QString, property);
        QFETCH(bool, unread);
        // Controls carry the property's name as their object name; the search covers the whole
        // window and can find several.
        const QList<QWidget *> controls = m_window->findChildren<QWidget *>(property);
        // No control: only a pelk:// set-preference URL writes it.
        if (property == QLatin1String("showFileExtensions")) {
            QVERIFY(controls.isEmpty());
            return;
        }
        // For a preference that is read, a missing control is no failure: the loop below then has
        // nothing to check.
        if (unread)
            QVERIFY2(!controls.isEmpty(), qPrintable(property + QStringLiteral(" has no control in the settings")));
        for (const QWidget *control : controls) {
            // The note must be there exactly when the preference is unread, so a leftover note
            // fails as well as a missing one.
            QCOMPARE(control->toolTip().contains(SettingsNotes::storedOnly()), unread);
            QVERIFY(control->toolTip().count(SettingsNotes::storedOnly()) <= 1);
        }
    }

    // The safety switches say it under their titles, not only when hovered.
    void safetySwitchesSayItInSight_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("property");
        QTest::newRow("confirm before deleting") << "General" << "confirmBeforeDeleting";
        QTest::newRow("empty trash securely") << "General" << "emptyTrashSecurely";
        QTest::newRow("verify after copy") << "File Operations" << "verifyAfterCopy";
    }
    void safetySwitchesSayItInSight()
    {
        QFETCH(QString, pane);
        QFETCH(QString, property);
        QWidget *shown = m_window->pane(pane);
        QVERIFY(shown);
        auto *toggle = PelkTest::named<QCheckBox>(shown, property);
        QVERIFY(toggle);
        // The rows name these switches by hand, so one that is taken off the unread list fails
        // here until its row goes too.
        QVERIFY(UnreadPreferences::contains(property));
        // The switch's caption is a label beside it in its row.
        const QList<QLabel *> labels = toggle->parentWidget()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->text().startsWith(SettingsNotes::storedOnly());
        }));
    }

    void clearButtonsSayWhenNothingIsKept_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("written");
        // The last column says whether code outside the settings names the key; of the four,
        // recentPaths is the one expected to be kept.
        QTest::newRow("recent paths") << "clear:recents" << "recentPaths" << true;
        QTest::newRow("command palette") << "clear:palette" << "commandPaletteHistory" << false;
        QTest::newRow("search history") << "clear:search" << "searchHistory" << false;
        QTest::newRow("filesystem cache") << "clear:fsCache" << "fsCache" << false;
    }
    void clearButtonsSayWhenNothingIsKept()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(bool, written);
        QCOMPARE(UnreadPreferences::unwrittenHistoryKeys().contains(key), !written);
        // Anything outside the settings that names the key keeps that history.
        QStringList keepers;
        // Unlike readersOf, this takes the bare word without quotes. For fsCache it finds the name
        // alone or quoted, but not fsCacheSize or m_fsCache, as letters and underscores belong to
        // the word.
        const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(key));
        for (auto it = productSources().cbegin(); it != productSources().cend(); ++it) {
            if (!isWriterOnly(it.key()) && named.match(it.value()).hasMatch())
                keepers << it.key();
        }
        QCOMPARE(!keepers.isEmpty(), written);
        auto *clear = PelkTest::named<QPushButton>(m_window->pane(QStringLiteral("Privacy")), button);
        QVERIFY(clear);
        // The whole tooltip is compared, so the recentPaths button may carry some other text but
        // not this note.
        QCOMPARE(clear->toolTip() == SettingsNotes::nothingKept(), !written);
    }
};

PELK_TEST_CLASS(UnreadPreferencesTest)
#include "UnreadPreferencesTest.moc"
