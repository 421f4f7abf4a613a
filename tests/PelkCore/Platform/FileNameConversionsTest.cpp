/*
 * Searches the product's sources for the words of lossy name conversions and holds their number,
 * per file and word, against a fixed list. usesIn does the counting on text that
 * PelkTest::codeOnly has reduced to code; the first test proves that counting on small snippets,
 * and the second applies it to the sources under Pelk and PelkCore. The comparison runs both ways,
 * so an unlisted use fails and so does a list entry whose count no longer holds. Moving, renaming
 * or editing a listed file therefore means changing the list with it.
 */
#include "SourceCode.h"
#include "TestRegistry.h"
#include "SourceRoot.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// The conversions between names on disk and text that lose the bytes of a name that is not
// UTF-8 (or that take a name to be text in the locale's encoding). FileNameCodec is the one
// conversion the program uses for paths; each of these words outside it is either on the list
// below with its reason, or a fault.
const QStringList lossyConversions{
    QStringLiteral("encodeName"),   QStringLiteral("decodeName"),    QStringLiteral("toLocalFile"),
    QStringLiteral("fromLocalFile"), QStringLiteral("FullyDecoded"), QStringLiteral("toLocal8Bit"),
    QStringLiteral("fromLocal8Bit"),
};

// One permitted use: the path is relative to the source root with forward slashes, the word is one
// of lossyConversions, and the count is exact rather than a ceiling. The reason is printed when
// the count differs.
struct Allowed
{
    const char *file;
    const char *word;
    int count;
    const char *reason;
};

const char *const errorText = "the text of an error (what(), strerror), not a name";
const char *const remoteBranch = "a remote location's path, after the local case went through the codec";
const char *const rootURL = "the URL of \"/\", made once: no name to lose";

// Counted per file and word: a new use anywhere (a moved or renamed file included) makes the
// count differ.
const Allowed allowed[] = {
    {"PelkCore/Platform/FileNameCodec.cpp", "fromLocalFile", 1, "the codec: a path that is all UTF-8"},
    {"PelkCore/Platform/FileNameCodec.cpp", "FullyDecoded", 1, "the codec: a URL path without percent-encoded bytes"},
    {"PelkCore/Filesystem/FileEntry.cpp", "fromLocalFile", 1, rootURL},
    {"PelkCore/Filesystem/FileEntry.cpp", "FullyDecoded", 1, remoteBranch},
    {"PelkCore/Rename/BulkRenameEngine.cpp", "FullyDecoded", 2, remoteBranch},
    {"Pelk/Models/AppState/LocalURL.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Models/AppState/TabState.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Models/Navigation/GoToFolder.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Models/Navigation/LocationScope.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Models/Workspaces/WorkspaceStore.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Views/CommandPalette/PaletteCommands.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Views/Panes/PaneHeaderView.cpp", "FullyDecoded", 1, remoteBranch},
    {"Pelk/Views/ToolbarContent/PelkToolbar.cpp", "FullyDecoded", 1, "a remote tab's path, handed to its session"},
    {"Pelk/Models/AppState/AppState.cpp", "fromLocalFile", 1, "a remote path's parent, worked out as a path"},
    {"Pelk/Models/AppState/AppState.cpp", "toLocalFile", 1, "a remote path's parent, worked out as a path"},
    {"Pelk/Models/URLScheme/URLSchemeActions.cpp", "FullyDecoded", 1, "a pelk:// URL's action names, not a path"},
    {"Pelk/Models/Connections/ConnectionStore.cpp", "fromLocal8Bit", 1, "the user's login name"},
    {"Pelk/Models/Connections/Discovery/SSHConfigDiscovery.cpp", "fromLocal8Bit", 1, "the user's login name"},
    {"PelkCore/Inspection/InspectedItem.cpp", "fromLocal8Bit", 1, "an owner's login name"},
    {"PelkCore/Inspection/ItemFacts.cpp", "fromLocal8Bit", 2, "an owner's user and group names"},
    {"Pelk/Models/AppState/WindowItemActions.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Models/Connections/AddConnectionModel.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Models/Queue/FolderSyncModel.cpp", "fromLocal8Bit", 2, errorText},
    {"Pelk/Models/Repositories/RepoDiscovery.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Models/Terminal/PTYProcess.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Views/Git/GitFailureText.cpp", "fromLocal8Bit", 2, errorText},
    {"Pelk/Models/Git/GitStatusCache.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Models/Git/GitStatusSource.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Views/Git/RepoHeaderStrip.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Views/QuickLook/PreviewPanel.cpp", "fromLocal8Bit", 1, errorText},
    {"PelkCore/Inspection/XattrHelper.cpp", "fromLocal8Bit", 1, errorText},
    {"PelkCore/Platform/PelkError.h", "fromLocal8Bit", 1, errorText},
    {"PelkCore/Rename/BulkRenameEngine.cpp", "fromLocal8Bit", 1, errorText},
    {"PelkCore/Transfers/TransferRun.cpp", "fromLocal8Bit", 1, errorText},
    {"PelkCore/Platform/JsonStoreWriter.cpp", "fromLocal8Bit", 1, errorText},
    {"Pelk/Models/Connections/URLUserInfo.cpp", "FullyDecoded", 2, "an address's user and password, not a path"},
};

// How often each word stands in the code as a name of its own.
QHash<QString, int> usesIn(const QString &source)
{
    // A word that does not occur gets no entry, so an empty hash means the source uses none of
    // them.
    QHash<QString, int> uses;
    const QString code = PelkTest::codeOnly(source);
    for (const QString &word : lossyConversions) {
        // The lookarounds refuse a letter, digit or underscore on either side.
        // "QFile::decodeName;" matches, as a colon and a semicolon stand around the word, while
        // "decodeNames" and "myencodeName" do not. The words hold only letters and digits, so they
        // need no escaping in the pattern.
        const QRegularExpression alone(QStringLiteral("(?<![A-Za-z0-9_])") + word + QStringLiteral("(?![A-Za-z0-9_])"));
        for (auto it = alone.globalMatch(code); it.hasNext(); it.next())
            uses[word] += 1;
    }
    return uses;
}

} // namespace

// No path is turned into text, or text into a path, other than through FileNameCodec: the
// product's sources are read and every lossy conversion found must be one the list allows.
class FileNameConversionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The search reads code only, and sees a conversion however it is spelt.
    void theSearchReadsCode_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("uses");
        QTest::newRow("a call") << "const QByteArray b = QFile::encodeName(path);" << 1;
        QTest::newRow("taken by address") << "auto convert = &QFile::decodeName;" << 1;
        QTest::newRow("behind a macro") << "#define PATH_OF(u) (u).toLocalFile()" << 1;
        QTest::newRow("a comment") << "// QFile::encodeName(path) would lose the bytes\nint x;" << 0;
        QTest::newRow("a block comment, then a call") << "/* toLocalFile() */ url.toLocalFile();" << 1;
        QTest::newRow("a string") << "QStringLiteral(\"toLocalFile\")" << 0;
        // The slashes inside the string must not start a comment, or the call after them would
        // vanish and the count would be 0.
        QTest::newRow("a string with //, then a call") << "QUrl(\"file://\").toLocalFile();" << 1;
        // If the escaped quote ended the string, the rest would read as code followed by a //
        // comment, and that comment would swallow fromLocalFile.
        QTest::newRow("an escaped quote in a string") << "f(\"a\\\"b // c\", QUrl::fromLocalFile(p));" << 1;
        // Quotes inside a raw string do not end it; only the closing )x" does. So encodeName is
        // text here and decodeName is the one use.
        QTest::newRow("a raw string") << "R\"x(QFile::encodeName(\"p\"))x\"; QFile::decodeName(b);" << 1;
        // A quote in a character literal opens no string; taken for one, it would hide the call
        // that follows.
        QTest::newRow("a quote as a character") << "if (c == '\"') s.toLocal8Bit();" << 1;
        // The apostrophe between digits opens no character literal, so the code after it is still
        // searched.
        QTest::newRow("a digit separator") << "int n = 1'000; x.fromLocal8Bit(y);" << 1;
        QTest::newRow("part of another name") << "myencodeName(); decodeNames(); FullyDecodedText;" << 0;
        QTest::newRow("one line, two uses") << "u.path(QUrl::FullyDecoded) + v.fileName(QUrl::FullyDecoded)" << 2;
    }
    void theSearchReadsCode()
    {
        QFETCH(QString, source);
        QFETCH(int, uses);
        const QHash<QString, int> found = usesIn(source);
        // The expected number is the sum over all the words, not the count of one of them.
        int total = 0;
        for (const int count : found)
            total += count;
        QCOMPARE(total, uses);
    }

    void noLossyConversionOutsideTheCodec()
    {
        const QString root = PelkTest::sourceRoot();
        QHash<QString, QHash<QString, int>> found; // file -> word -> uses
        int files = 0;
        for (const QString &top : {QStringLiteral("Pelk"), QStringLiteral("PelkCore")}) {
            QDirIterator it(root + QLatin1Char('/') + top, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                ++files;
                const QHash<QString, int> uses = usesIn(QString::fromUtf8(file.readAll()));
                // Cutting the root and its slash leaves a path such as
                // "PelkCore/Rename/BulkRenameEngine.cpp", the form the list is written in.
                if (!uses.isEmpty())
                    found.insert(file.fileName().mid(root.size() + 1), uses);
            }
        }
        // With a wrong root nothing would be found, and the report would be a long run of listed
        // words used 0 times; this stops earlier with the real cause.
        QVERIFY2(files > 500, "the product's sources were not found");

        QStringList faults;
        QHash<QString, QHash<QString, int>> allowedCounts;
        for (const Allowed &entry : allowed) {
            const QString file = QString::fromLatin1(entry.file);
            const QString word = QString::fromLatin1(entry.word);
            // Keep one row for each file and word: two rows with different counts could not both
            // match what was found.
            allowedCounts[file][word] = entry.count;
            // value() gives 0 for a missing file or word without adding it to found, so an entry
            // for a deleted file is reported as used 0 times.
            const int uses = found.value(file).value(word);
            if (uses != entry.count)
                faults << QStringLiteral("%1: %2 is used %3 times, %4 allowed (%5)")
                              .arg(file, word).arg(uses).arg(entry.count).arg(QString::fromLatin1(entry.reason));
        }
        // This pass looks for pairs the list does not have at all; listed pairs had their counts
        // compared above and are passed over.
        for (auto file = found.cbegin(); file != found.cend(); ++file) {
            for (auto word = file->cbegin(); word != file->cend(); ++word) {
                if (!allowedCounts.value(file.key()).contains(word.key()))
                    faults << QStringLiteral("%1: %2 is used %3 times: convert names with FileNameCodec")
                                  .arg(file.key(), word.key()).arg(word.value());
            }
        }
        // QHash has no fixed order, so sorting keeps the report the same from run to run.
        faults.sort();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

PELK_TEST_CLASS(FileNameConversionsTest)
#include "FileNameConversionsTest.moc"
