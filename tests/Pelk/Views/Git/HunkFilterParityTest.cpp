// Hunk and line actions on files that git reads through something of the repository's: a
// filter driver (a clean command that strips carriage returns, one that upper-cases, one that
// keeps the content aside and leaves a pointer in its place, as large-file storage does) or a
// working-tree encoding. The diff sheet reads without running any filter, so its diff of such
// a file compares it as it lies. Where the filter leaves the file as it lies, and for an
// encoding (git converts without running anything), that diff is git's own and every action
// ends as git's own interactive command does (compared as HunkParityTest compares); where the
// filter makes other bytes of it, staging and discarding are refused and nothing changes,
// while unstaging (both sides blobs git made) still ends as git's own.
#include "TestRegistry.h"
#include "DiffTestSupport.h"
#include "HunkParitySupport.h"
#include "TempTree.h"

#include <QFile>
#include <QTest>

using namespace PelkTest;

namespace {

// A file committed under these attributes, then changed (and staged too when `stageFirst`).
Case underAttributes(const QByteArray &attributes, const QByteArray &base, const QByteArray &work, Action action, int hunk,
                     bool stageFirst = false)
{
    Case row = changed("f.txt", base, work, action, hunk, stageFirst);
    row.kind += QLatin1Char(' ') + QString::fromLatin1(attributes.toHex());
    row.base = [=](const GitRepo &repo) {
        repo.write(".gitattributes", attributes);
        commitFile(repo, "f.txt", base);
    };
    return row;
}

// ASCII text as UTF-16LE.
QByteArray utf16(const QByteArray &ascii)
{
    QByteArray wide;
    for (const char c : ascii)
        wide.append(c).append('\0');
    return wide;
}

QString refusedBecause(const char *driver)
{
    return QStringLiteral("Failed: Nothing was changed: git reads “f.txt” through the filter “%1”").arg(QLatin1String(driver));
}

void executable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class HunkFilterParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        setGitIdentity();
        const QByteArray store = QFile::encodeName(m_scripts.path("store"));
        const auto script = [this](const QString &name, const QByteArray &body) {
            executable(m_scripts.makeFile(name, "#!/bin/sh\n" + body));
        };
        script("strip-cr", "exec tr -d '\\r'\n");
        script("upper", "exec tr a-z A-Z\n");
        script("lower", "exec tr A-Z a-z\n");
        // The content is kept aside by its hash, and a pointer to it goes into the index.
        script("pointer-clean", "mkdir -p '" + store + "'\ntmp='" + store + "/incoming.'$$\ncat > \"$tmp\"\n"
                                "oid=$(sha256sum < \"$tmp\" | cut -d' ' -f1)\nsize=$(wc -c < \"$tmp\")\n"
                                "mv \"$tmp\" '" + store + "'/\"$oid\"\n"
                                "printf 'version https://git-lfs.github.com/spec/v1\\noid sha256:%s\\nsize %d\\n' \"$oid\" \"$size\"\n");
        script("pointer-smudge", "oid=$(sed -n 's/^oid sha256://p')\nexec cat '" + store + "'/\"$oid\"\n");
    }

    void sameAsGitsOwn_data()
    {
        addParityColumns();
        const auto command = [this](const char *name) { return m_scripts.path(QLatin1String(name)); };
        const QStringList stripCR{"filter.crlf.clean=" + command("strip-cr"), "filter.crlf.smudge=cat"};
        const QStringList upper{"filter.upper.clean=" + command("upper"), "filter.upper.smudge=" + command("lower")};
        const QStringList pointer{"filter.big.clean=" + command("pointer-clean"), "filter.big.smudge=" + command("pointer-smudge")};
        const QByteArray base = threeChangesBase();
        const QByteArray work = threeChanges();

        // A filter that leaves these files as they lie: the diff shown is git's own.
        const QByteArray crlf = "f.txt filter=crlf\n";
        addParityRow("filter leaves the file: stage", underAttributes(crlf, base, work, Action::stage, 1), stripCR);
        Case lines = underAttributes(crlf, base, work, Action::stage, 0);
        lines.lines = {"+new 3b"};
        addParityRow("filter leaves the file: stage lines", lines, stripCR);
        addParityRow("filter leaves the file: discard", underAttributes(crlf, base, work, Action::discard, 2), stripCR);
        addParityRow("filter leaves the file: unstage", underAttributes(crlf, base, work, Action::unstage, 0, true), stripCR);

        // Filters that make other bytes of the file than the sheet shows.
        const auto refusedRows = [](const QByteArray &name, const Case &row, const QString &refusal, const QStringList &settings) {
            Case stage = row;
            stage.refusedHere = refusal;
            addParityRow(name + ": stage refused", stage, settings);
            Case picked = stage;
            picked.lines = {"+new 3b"};
            addParityRow(name + ": stage lines refused", picked, settings);
            Case discard = stage;
            discard.action = Action::discard;
            addParityRow(name + ": discard refused", discard, settings);
        };
        refusedRows("carriage returns stripped", underAttributes(crlf, threeChangesBase("\r\n"), threeChanges("\r\n"), Action::stage, 0),
                    refusedBecause("crlf"), stripCR);
        const QByteArray upperCased = "f.txt filter=upper\n";
        refusedRows("upper-cased", underAttributes(upperCased, base, work, Action::stage, 0), refusedBecause("upper"), upper);
        addParityRow("upper-cased: unstage", underAttributes(upperCased, base, work, Action::unstage, 1, true), upper);
        const QByteArray big = "f.txt filter=big\n";
        refusedRows("pointer", underAttributes(big, base, work, Action::stage, 0), refusedBecause("big"), pointer);
        addParityRow("pointer: unstage", underAttributes(big, base, work, Action::unstage, 0, true), pointer);

        // An encoding of the work tree: git converts it without running anything, and the
        // diff shown is git's own.
        const QByteArray utf16le = "f.txt working-tree-encoding=UTF-16LE\n";
        addParityRow("working-tree encoding: stage", underAttributes(utf16le, utf16(base), utf16(work), Action::stage, 1));
        Case encodedLines = underAttributes(utf16le, utf16(base), utf16(work), Action::stage, 0);
        encodedLines.lines = {"+new 3a"};
        addParityRow("working-tree encoding: stage lines", encodedLines);
        addParityRow("working-tree encoding: discard", underAttributes(utf16le, utf16(base), utf16(work), Action::discard, 2));
        addParityRow("working-tree encoding: unstage", underAttributes(utf16le, utf16(base), utf16(work), Action::unstage, 0, true));
    }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    TempTree m_scripts;
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkFilterParityTest)
#include "HunkFilterParityTest.moc"
