// The commit sheet over real repositories, and its drafting with a provider of the test's
// own (no AI provider runs here).
#include "TestRegistry.h"
#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"
#include "../Shell/ShellTestSupport.h"

#include "Models/AI/AIPreferences.h"
#include "Models/Preferences/PreferencesStore.h"
#include "Platform/BlockingWait.h"
#include "Platform/GraphemeText.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkContrast.h"
#include "Views/DesignSystem/PelkToken.h"
#include "Views/Sheets/CommitSheet/CommitDraftInput.h"
#include "Views/Sheets/CommitSheet/CommitFilesModel.h"
#include "Views/Sheets/CommitSheet/CommitSheet.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"
#include "Views/Shell/WindowAppearance.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace Pelk;
using namespace PelkTest;

#define WAIT_FOR(condition) QTRY_VERIFY_WITH_TIMEOUT(condition, 20000)

// What the sheet waits on between a commit and closing: it asks for its delay, then waits
// until the test opens the gate.
class CommitPauseGate : public QObject
{
    Q_OBJECT
public:
    QList<std::chrono::milliseconds> asked;
Q_SIGNALS:
    void opened();
};


namespace {

QCoro::Task<> untilOpened(QPointer<CommitPauseGate> gate)
{
    if (gate) {
        CommitPauseGate *const opening = gate.data();
        co_await qCoro(opening, &CommitPauseGate::opened);
    }
}

QCoro::Task<> noPause(std::chrono::milliseconds)
{
    co_return;
}

CommitSheet::Pause pauseAt(CommitPauseGate &gate)
{
    return [gate = QPointer<CommitPauseGate>(&gate)](std::chrono::milliseconds delay) {
        gate->asked << delay;
        return untilOpened(gate);
    };
}

// A repository with four committed files.
struct CommitRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo repo{tree.path("repo")};

    CommitRepo()
    {
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            repo.write(name, QByteArray(name) + "\n");
        repo.commitAll("first");
    }
    void hook(const QByteArray &body) const
    {
        const QString path = repo.filePath(".git/hooks/pre-commit");
        repo.write(".git/hooks/pre-commit", "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

void loadAndWait(CommitSheet &sheet)
{
    blockingWait(sheet.load());
}

// The colours of a picture's fully opaque pixels: a glyph's own colour, its smoothed edges left
// out.
QSet<QRgb> opaqueColours(const QImage &picture)
{
    QSet<QRgb> colours;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) == 255)
                colours.insert(argb.pixel(x, y));
        }
    }
    return colours;
}

int rowOf(const CommitSheet &sheet, const QUrl &url)
{
    const QList<GitFileEntry> &entries = sheet.filesModel()->entries();
    for (int row = 0; row < int(entries.size()); ++row) {
        if (entries.at(row).url == url)
            return row;
    }
    return -1;
}

// Clicks a row's checkbox, as the user does.
void tick(CommitSheet &sheet, const QUrl &url)
{
    QListView *list = sheet.fileList();
    const QRect rect = list->visualRect(sheet.filesModel()->index(rowOf(sheet, url)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

QStringList namesIn(const GitRepo &repo, const QStringList &arguments)
{
    return QString::fromUtf8(repo.git(arguments)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// n user-perceived characters, each an "e" with a combining acute accent (two code points).
QByteArray graphemes(qsizetype n)
{
    QByteArray text;
    for (qsizetype i = 0; i < n; ++i)
        text += "e\xcc\x81";
    return text;
}

qsizetype graphemeCount(const QByteArray &utf8)
{
    return GraphemeText::count(QString::fromUtf8(utf8));
}

// Writes one line to an empty committed file so that its work-tree diff is exactly `size`
// characters long.
void writeDiffOfSize(const GitRepo &repo, const QString &name, qsizetype size)
{
    repo.write(name, graphemes(10) + "\n");
    const qsizetype around = graphemeCount(repo.git({"diff", "--", name})) - 10;
    repo.write(name, graphemes(size - around) + "\n");
}

} // namespace

class CommitSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Ticked files, subject, body and sign-off, typed and pressed as a user does, make the
    // commit; a file staged before the sheet opened shows ticked and goes with it, unticked
    // changes do not. The line with the new id shows for the pause, then the sheet closes.
    void commitsTheTickedFiles()
    {
        CommitRepo fx;
        fx.repo.write("a.txt", "changed\n");
        fx.repo.write("c.txt", "staged before\n");
        fx.repo.git({"add", "c.txt"});
        fx.repo.write("d.txt", "not ticked\n");
        fx.repo.write("e.txt", "new\n");
        CommitPauseGate gate;
        CommitSheet sheet(fx.repo.url(), nullptr, nullptr, pauseAt(gate));
        QSignalSpy loaded(&sheet, &CommitSheet::loaded);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        WAIT_FOR(loaded.size() == 1);
        QCOMPARE(sheet.filesModel()->rowCount(), 4);
        QCOMPARE(sheet.filesModel()->ticked(), QList<QUrl>{fx.repo.url("c.txt")});
        QVERIFY(!sheet.commitButton()->isEnabled()); // no subject yet

        tick(sheet, fx.repo.url("e.txt"));
        tick(sheet, fx.repo.url("a.txt"));
        QCOMPARE(sheet.filesModel()->ticked(), (QList<QUrl>{fx.repo.url("a.txt"), fx.repo.url("c.txt"), fx.repo.url("e.txt")}));
        QTest::keyClicks(sheet.subjectField(), "Add the parser");
        QTest::keyClicks(sheet.bodyEditor(), "Line one");
        QTest::keyClick(sheet.bodyEditor(), Qt::Key_Return);
        QTest::keyClicks(sheet.bodyEditor(), "Line two");
        sheet.signOffBox()->setFocus();
        QTest::keyClick(sheet.signOffBox(), Qt::Key_Space);
        QVERIFY(sheet.signOff());
        QVERIFY(sheet.commitButton()->isEnabled());
        QTest::keyClick(sheet.subjectField(), Qt::Key_Return);
        QVERIFY(sheet.isCommitting());
        QCOMPARE(sheet.commitButton()->text(), QStringLiteral("Committing…"));
        QVERIFY(!sheet.commitButton()->isEnabled());

        WAIT_FOR(sheet.resultSHA().has_value());
        QCOMPARE(*sheet.resultSHA(), fx.repo.head());
        QVERIFY(QRegularExpression("^Committed [0-9a-f]{8}$").match(sheet.successLabel()->text()).hasMatch());
        QVERIFY(sheet.successLine()->isVisible());
        QCOMPARE(gate.asked, QList<std::chrono::milliseconds>{std::chrono::milliseconds(800)});
        QVERIFY(sheet.isVisible());
        Q_EMIT gate.opened();
        WAIT_FOR(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isCommitting());

        QCOMPARE(QString::fromUtf8(fx.repo.git({"log", "-1", "--format=%B"})),
                 QStringLiteral("Add the parser\n\nLine one\nLine two\n\nSigned-off-by: Pelk Tester <tester@example.invalid>\n\n"));
        QCOMPARE(namesIn(fx.repo, {"show", "--name-only", "--format=", "HEAD"}), (QStringList{"a.txt", "c.txt", "e.txt"}));
        QCOMPARE(namesIn(fx.repo, {"diff", "--name-only"}), QStringList{"d.txt"});
    }

    // The list is the index as it is: staged files ticked, a file staged in part marked so,
    // paths from the repository's top. Unticking a staged file leaves it out (unstaged, its
    // changes kept in the work tree); a file staged in part is committed as the index holds
    // it, and a click on its tick takes it out and brings the staged part back, never the
    // whole file. The commit is exactly what the ticks showed.
    void showsAndCommitsTheIndexAsItIs()
    {
        CommitRepo fx;
        fx.repo.write("src/app.py", "one\ntwo\nthree\n");
        fx.repo.commitAll("app");
        fx.repo.write("src/app.py", "ONE\ntwo\nthree\n");
        fx.repo.git({"add", "src/app.py"});
        fx.repo.write("src/app.py", "ONE\ntwo\nTHREE\n"); // the last line's change is not staged
        fx.repo.write("b.txt", "staged, then left out\n");
        fx.repo.git({"add", "b.txt"});
        fx.repo.write("c.txt", "staged whole\n");
        fx.repo.git({"add", "c.txt"});
        fx.repo.write("d.txt", "not staged\n");
        const QByteArray stagedApp = fx.repo.git({"diff", "--cached", "--", "src/app.py"});
        CommitSheet sheet(fx.repo.url(), nullptr, nullptr, &noPause);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        loadAndWait(sheet);
        CommitFilesModel *files = sheet.filesModel();
        const auto rowText = [&](const QString &path) { return files->index(rowOf(sheet, fx.repo.url(path))).data().toString(); };
        const auto state = [&](const QString &path) {
            return files->index(rowOf(sheet, fx.repo.url(path))).data(Qt::CheckStateRole).value<Qt::CheckState>();
        };
        QCOMPARE(rowText("src/app.py"), QStringLiteral("src/app.py  (partially staged)"));
        QCOMPARE(rowText("b.txt"), QStringLiteral("b.txt"));
        QCOMPARE(state("src/app.py"), Qt::PartiallyChecked);
        QCOMPARE(state("b.txt"), Qt::Checked);
        QCOMPARE(state("c.txt"), Qt::Checked);
        QCOMPARE(state("d.txt"), Qt::Unchecked);

        // The partial tick: out, then back as it was, never whole.
        tick(sheet, fx.repo.url("src/app.py"));
        QCOMPARE(state("src/app.py"), Qt::Unchecked);
        tick(sheet, fx.repo.url("src/app.py"));
        QCOMPARE(state("src/app.py"), Qt::PartiallyChecked);
        tick(sheet, fx.repo.url("b.txt"));
        QCOMPARE(state("b.txt"), Qt::Unchecked);
        QTest::keyClicks(sheet.subjectField(), "Only what shows");
        QVERIFY(sheet.commitButton()->isEnabled());
        blockingWait(sheet.commit());
        QCOMPARE(sheet.error(), std::nullopt);

        QCOMPARE(namesIn(fx.repo, {"show", "--name-only", "--format=", "HEAD"}), (QStringList{"c.txt", "src/app.py"}));
        QCOMPARE(fx.repo.git({"show", "--format=", "HEAD", "--", "src/app.py"}), stagedApp);
        QCOMPARE(fx.repo.git({"status", "--porcelain", "--untracked-files=normal"}),
                 QByteArray(" M b.txt\n M d.txt\n M src/app.py\n"));
        QCOMPARE(fx.repo.git({"show", ":src/app.py"}), QByteArray("ONE\ntwo\nthree\n"));
    }

    // A file staged elsewhere after the list was read is not committed behind the user's
    // back: nothing is committed, the sheet says why and shows the index as it is now.
    void stagedMeanwhileIsNotCommitted()
    {
        CommitRepo fx;
        fx.repo.write("a.txt", "changed\n");
        fx.repo.write("b.txt", "staged elsewhere\n");
        const QString before = fx.repo.head();
        CommitSheet sheet(fx.repo.url(), nullptr, nullptr, &noPause);
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("a.txt"), true);
        sheet.subjectField()->setText(QStringLiteral("Just a"));
        fx.repo.git({"add", "b.txt"});
        blockingWait(sheet.commit());
        QCOMPARE(fx.repo.head(), before);
        QCOMPARE(sheet.error(), std::optional<QString>(QStringLiteral(
                                    "Nothing was committed: “b.txt” was staged since the list was read. The list now shows the index as it is.")));
        QCOMPARE(sheet.filesModel()->ticked(), (QList<QUrl>{fx.repo.url("a.txt"), fx.repo.url("b.txt")}));
        // Pressed again, the commit takes what the list now shows.
        blockingWait(sheet.commit());
        QCOMPARE(namesIn(fx.repo, {"show", "--name-only", "--format=", "HEAD"}), (QStringList{"a.txt", "b.txt"}));
    }

    // A failed commit shows git's words (or "git failed" when git said none) and leaves the
    // ticks, the texts and the ticked files in the index for another try.
    void failuresShowGitsWords_data()
    {
        QTest::addColumn<QByteArray>("hook"); // empty: none
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pre-commit hook") << QByteArray("echo 'hook says no' >&2\nexit 1\n") << "Subject" << "hook says no";
        QTest::newRow("silent hook") << QByteArray("exit 1\n") << "Subject" << "git failed";
        QTest::newRow("subject of one space") << QByteArray() << " " << "Aborting commit due to empty commit message.";
    }
    void failuresShowGitsWords()
    {
        QFETCH(QByteArray, hook);
        QFETCH(QString, subject);
        QFETCH(QString, shown);
        CommitRepo fx;
        if (!hook.isEmpty())
            fx.hook(hook);
        fx.repo.write("a.txt", "changed\n");
        const QString before = fx.repo.head();
        CommitSheet sheet(fx.repo.url());
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("a.txt"), true);
        sheet.subjectField()->setText(subject);
        QVERIFY(sheet.commitButton()->isEnabled()); // a subject of spaces is git's to judge
        blockingWait(sheet.commit());
        QCOMPARE(sheet.error(), std::optional<QString>(shown));
        QCOMPARE(sheet.errorLabel()->text(), shown);
        QCOMPARE(sheet.errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(sheet.errorLine()->isVisibleTo(&sheet));
        QVERIFY(!sheet.isCommitting());
        QCOMPARE(sheet.resultSHA(), std::nullopt);
        QCOMPARE(fx.repo.head(), before);
        QCOMPARE(sheet.subject(), subject);
        QCOMPARE(sheet.filesModel()->ticked(), QList<QUrl>{fx.repo.url("a.txt")});
        QCOMPARE(namesIn(fx.repo, {"diff", "--cached", "--name-only"}), QStringList{"a.txt"});
        // The next try clears the line.
        fx.hook("exit 0\n");
        sheet.subjectField()->setText(QStringLiteral("Subject"));
        QCoro::Task<> again = sheet.commit();
        QCOMPARE(sheet.error(), std::nullopt);
        blockingWait(std::move(again));
    }

    // Cancel while the commit runs closes the sheet at once; the commit still completes.
    void cancelDuringCommit()
    {
        CommitRepo fx;
        const QString gate = fx.tree.path("gate");
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        const QString started = fx.tree.path("started");
        fx.hook("touch '" + QFile::encodeName(started) + "'\nread line < '" + QFile::encodeName(gate) + "'\n");
        fx.repo.write("a.txt", "changed\n");
        CommitSheet sheet(fx.repo.url(), nullptr, nullptr, &noPause);
        sheet.show();
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("a.txt"), true);
        sheet.subjectField()->setText(QStringLiteral("While closing"));
        QCoro::Task<> committing = sheet.commit();
        sheet.cancelButton()->click();
        QVERIFY(!sheet.isVisible());
        WAIT_FOR(QFile::exists(started)); // the commit is under way
        QFile opener(gate);
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("go\n");
        opener.close();
        blockingWait(std::move(committing));
        QCOMPARE(QString::fromUtf8(fx.repo.git({"log", "-1", "--format=%s"})).trimmed(), QStringLiteral("While closing"));
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    // With nothing changed nothing can be ticked, so neither button does anything; "Suggest"
    // is offered only with AI set up, named after its provider.
    void buttonsFollowTheState()
    {
        CommitRepo fx;
        ConfiguredAI ai;
        ai.prefs.setProviderKind(AIProviderKind::anthropic);
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        QCOMPARE(sheet.filesModel()->rowCount(), 0);
        sheet.subjectField()->setText(QStringLiteral("Subject"));
        QVERIFY(!sheet.commitButton()->isEnabled());
        QVERIFY(sheet.suggestButton()->isVisibleTo(&sheet));
        QVERIFY(!sheet.suggestButton()->isEnabled());
        QCOMPARE(sheet.suggestButton()->toolTip(), QStringLiteral("Ask Anthropic to draft a commit message from the staged diff."));
        ai.prefs.setEnabled(false);
        QVERIFY(!sheet.suggestButton()->isVisibleTo(&sheet));
        // Asked anyway, it says so.
        blockingWait(sheet.suggestCommitMessage());
        QCOMPARE(sheet.suggestError(), std::optional<QString>("AI provider not configured."));
        QVERIFY(!sheet.isSuggesting());

        // A file staged earlier with a clean work tree shows its index letter; one changed in
        // both its work-tree letter.
        fx.repo.write("new.txt", "staged\n");
        fx.repo.git({"add", "new.txt"});
        fx.repo.write("newer.txt", "staged\n");
        fx.repo.git({"add", "newer.txt"});
        fx.repo.write("newer.txt", "then changed\n");
        loadAndWait(sheet);
        QCOMPARE(sheet.filesModel()->index(rowOf(sheet, fx.repo.url("new.txt"))).data(CommitFilesModel::LetterRole).toString(), "A");
        QCOMPARE(sheet.filesModel()->index(rowOf(sheet, fx.repo.url("newer.txt"))).data(CommitFilesModel::LetterRole).toString(), "M");
        QCOMPARE(CommitFilesModel::letter(GitFileEntry{}), QStringLiteral(" "));
    }

    // The file list sits on the sheet in either theme, switched while the sheet is open: its
    // base is the sheet's window colour, its names legible on it and its badges in the accent
    // of the theme in use.
    void filesFollowTheTheme()
    {
        CommitRepo fx;
        fx.repo.write("a.txt", "changed\n");
        WindowAppearance::followApplication();
        CommitSheet sheet(fx.repo.url(), nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        loadAndWait(sheet);
        QCOMPARE(sheet.filesModel()->rowCount(), 1);
        for (const Theme theme : {Theme::dark, Theme::light, Theme::dark}) {
            PreferencesStore::shared().setTheme(theme);
            QCoreApplication::processEvents();
            const QPalette list = sheet.fileList()->palette();
            QCOMPARE(list.color(QPalette::Base), sheet.palette().color(QPalette::Window));
            QCOMPARE(PelkColor::isDark(list), theme == Theme::dark);
            QVERIFY(PelkContrast::ratio(list.color(QPalette::Text), list.color(QPalette::Base)) >= PelkContrast::bodyText);
            const QIcon badge = sheet.filesModel()->index(0).data(Qt::DecorationRole).value<QIcon>();
            QCOMPARE(opaqueColours(badge.pixmap(badge.availableSizes().value(0)).toImage()),
                     QSet<QRgb>{PelkTokens::colour(PelkToken::accent, QApplication::palette()).rgba()});
            // The accent is the selection's colour: on a selected row the letter takes the
            // selection's text colour, or it could not be seen.
            QCOMPARE(opaqueColours(badge.pixmap(badge.availableSizes().value(0), QIcon::Selected).toImage()),
                     QSet<QRgb>{QApplication::palette().color(QPalette::Active, QPalette::HighlightedText).rgba()});
        }
        PreferencesStore::shared().setTheme(Theme::system);
    }

    // The window builds the sheet from its field; closing it clears the field and has the file
    // lists read their statuses again.
    void opensFromTheWindow()
    {
        CommitRepo fx;
        ShellWindow shell;
        SheetState &sheets = *shell.window->sheetState();
        QSignalSpy closed(shell.window->sheetHost(), &SheetHost::repositorySheetClosed);
        sheets.setCommitRepo(fx.repo.url());
        QTRY_VERIFY(qobject_cast<CommitSheet *>(shell.window->sheetHost()->currentSheet()));
        auto *sheet = static_cast<CommitSheet *>(shell.window->sheetHost()->currentSheet());
        QCOMPARE(sheet->repoRoot(), fx.repo.url());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(sheets.commitRepo().isEmpty());
        QCOMPARE(closed.size(), 1);
    }

    // A file's diff is cut at 8,000 characters and the whole at 30,000, each cut ending in the
    // marker; a marker that falls past the whole's limit goes with the rest.
    void draftInputLimits_data()
    {
        QTest::addColumn<QList<int>>("files"); // characters of each file's diff
        QTest::addColumn<int>("read");         // files taken before the text was full
        QTest::addColumn<int>("characters");   // of the text sent
        QTest::addColumn<bool>("cut");
        QTest::newRow("8000 whole") << QList<int>{8000} << 1 << 8000 << false;
        QTest::newRow("8001 cut") << QList<int>{8001} << 1 << 8014 << true;
        QTest::newRow("exactly 30000 goes on") << QList<int>{8000, 8000, 8000, 6000, 5} << 5 << 30014 << true;
        QTest::newRow("four over 8000") << QList<int>{9000, 9000, 9000, 9000, 9000} << 4 << 30014 << true;
        QTest::newRow("a file's marker past 30000") << QList<int>{8000, 8000, 8000, 8001} << 4 << 30014 << true;
        QTest::newRow("small ones") << QList<int>{10, 0, 20} << 3 << 30 << false;
    }
    void draftInputLimits()
    {
        QFETCH(QList<int>, files);
        QFETCH(int, read);
        QFETCH(int, characters);
        QFETCH(bool, cut);
        CommitDraftInput input;
        int taken = 0;
        for (const int size : files) {
            ++taken;
            if (!input.add(graphemes(size)))
                break;
        }
        QCOMPARE(taken, read);
        QCOMPARE(GraphemeText::count(input.text()), qsizetype(characters));
        QCOMPARE(input.text().endsWith(CommitDraftInput::marker()), cut);
        QCOMPARE(CommitDraftInput::marker().size(), 14);
        if (files == QList<int>{8000, 8000, 8000, 8001})
            QVERIFY(!input.text().chopped(14).contains(QStringLiteral("[truncated]")));
    }

    // One real file diff of exactly 8,000 characters is sent whole; of 8,001, cut to 8,014.
    void draftOfOneFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("8000") << 8000;
        QTest::newRow("8001") << 8001;
    }
    void draftOfOneFile()
    {
        QFETCH(int, size);
        CommitRepo fx;
        fx.repo.write("f.txt", "");
        fx.repo.commitAll("empty file");
        writeDiffOfSize(fx.repo, "f.txt", size);
        const QString diff = QString::fromUtf8(fx.repo.git({"diff", "--", "f.txt"}));
        QCOMPARE(GraphemeText::count(diff), qsizetype(size));
        ConfiguredAI ai;
        ai.provider->drafts = {{"Subject", "Body"}};
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("f.txt"), true);
        blockingWait(sheet.suggestCommitMessage());
        QCOMPARE(ai.provider->inputs.size(), 1);
        const QString sent = ai.provider->inputs.first();
        if (size <= CommitDraftInput::fileLimit) {
            QCOMPARE(sent, diff);
        } else {
            QCOMPARE(GraphemeText::count(sent), qsizetype(8014));
            QCOMPARE(sent, diff.left(*GraphemeText::endOfFirst(diff, 8000)) + CommitDraftInput::marker());
        }
    }

    // With five ticked files of more than 8,000 characters, four are diffed, in the list's
    // order, and 30,014 characters are sent.
    void draftOfManyFiles()
    {
        CommitRepo fx;
        const QStringList names{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"};
        for (const QString &name : names)
            fx.repo.write(name, "");
        fx.repo.commitAll("empty files");
        for (const QString &name : names)
            writeDiffOfSize(fx.repo, name, 9000);
        ConfiguredAI ai;
        ai.provider->drafts = {{"Subject", "Body"}};
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        for (auto name = names.crbegin(); name != names.crend(); ++name)
            sheet.filesModel()->setTicked(fx.repo.url(*name), true);
        FakeGit fake(FakeGit::Mode::Wrapper);
        fake.putFirstOnPath();
        blockingWait(sheet.suggestCommitMessage());
        int diffs = 0;
        for (const FakeGit::Call &call : fake.calls())
            diffs += call.arguments.contains(QStringLiteral("diff")) ? 1 : 0;
        QCOMPARE(diffs, 4);
        const QString sent = ai.provider->inputs.value(0);
        QCOMPARE(GraphemeText::count(sent), qsizetype(30014));
        QVERIFY(sent.endsWith(CommitDraftInput::marker()));
        qsizetype last = -1;
        for (const QString &name : names.first(4)) {
            const qsizetype at = sent.indexOf("diff --git a/" + name);
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
        QVERIFY(!sent.contains(QStringLiteral("f5.txt")));
    }

    // Only untracked files ticked: nothing to send, and the fields stay.
    void nothingToSend()
    {
        CommitRepo fx;
        fx.repo.write("new.txt", "untracked\n");
        fx.repo.write("a.txt", "staged\n");
        fx.repo.git({"add", "a.txt"});
        ConfiguredAI ai;
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("new.txt"), true);
        sheet.filesModel()->setTicked(fx.repo.url("a.txt"), false);
        sheet.subjectField()->setText(QStringLiteral("Typed"));
        blockingWait(sheet.suggestCommitMessage());
        QCOMPARE(sheet.suggestError(), std::optional<QString>("Couldn't read a diff for the staged files."));
        QVERIFY(sheet.suggestErrorLine()->isVisibleTo(&sheet));
        QVERIFY(ai.provider->inputs.isEmpty());
        QCOMPARE(sheet.subject(), QStringLiteral("Typed"));
        QVERIFY(!sheet.isSuggesting());
        QCOMPARE(sheet.error(), std::nullopt);
    }

    // A draft is of what the commit takes: a staged file's staged changes (a file staged in
    // part, its staged part only), another's work-tree changes.
    void draftOfWhatIsCommitted()
    {
        CommitRepo fx;
        fx.repo.write("a.txt", "a, staged\n");
        fx.repo.git({"add", "a.txt"});
        fx.repo.write("a.txt", "a, staged\nand more, not staged\n");
        fx.repo.write("b.txt", "b, in the work tree\n");
        ConfiguredAI ai;
        ai.provider->drafts = {{"Subject", "Body"}};
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("b.txt"), true);
        blockingWait(sheet.suggestCommitMessage());
        QCOMPARE(ai.provider->inputs.size(), 1);
        const QString sent = ai.provider->inputs.first();
        QCOMPARE(sent, QString::fromUtf8(fx.repo.git({"diff", "--cached", "--", "a.txt"}) + fx.repo.git({"diff", "--", "b.txt"})));
        QVERIFY(!sent.contains(QStringLiteral("not staged")));
    }

    // Each draft replaces the fields, typed text included; a failure keeps the last draft and
    // shows the provider's words; a stream with no draft leaves the fields.
    void draftStreams_data()
    {
        QTest::addColumn<QList<AICommitDraft>>("drafts");
        QTest::addColumn<QString>("failure"); // empty: none
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::newRow("two drafts") << QList<AICommitDraft>{{"Fix", "Partial"}, {"Fix the parser", "It read one byte too far."}} << ""
                                    << "Fix the parser" << "It read one byte too far.";
        QTest::newRow("failure after a draft") << QList<AICommitDraft>{{"Fix", "Partial"}} << "HTTP 500: overloaded" << "Fix" << "Partial";
        QTest::newRow("no draft") << QList<AICommitDraft>{} << "" << "Typed" << "Typed body";
    }
    void draftStreams()
    {
        QFETCH(QList<AICommitDraft>, drafts);
        QFETCH(QString, failure);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        CommitRepo fx;
        fx.repo.write("a.txt", "changed\n");
        ConfiguredAI ai;
        ai.provider->drafts = drafts;
        if (!failure.isEmpty())
            ai.provider->failure = failure;
        CommitSheet sheet(fx.repo.url(), nullptr, &ai.prefs);
        loadAndWait(sheet);
        sheet.filesModel()->setTicked(fx.repo.url("a.txt"), true);
        sheet.subjectField()->setText(QStringLiteral("Typed"));
        sheet.bodyEditor()->setPlainText(QStringLiteral("Typed body"));
        QCoro::Task<> drafting = sheet.suggestCommitMessage();
        QVERIFY(sheet.isSuggesting());
        QVERIFY(!sheet.suggestButton()->isEnabled());
        blockingWait(std::move(drafting));
        QCOMPARE(sheet.subject(), subject);
        QCOMPARE(sheet.messageBody(), body);
        QCOMPARE(sheet.suggestError(), failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        QVERIFY(!sheet.isSuggesting());
        QVERIFY(sheet.suggestButton()->isEnabled());
        QCOMPARE(sheet.error(), std::nullopt);
    }
};

PELK_TEST_CLASS(CommitSheetTest)
#include "CommitSheetTest.moc"
