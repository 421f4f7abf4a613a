// git's interactive commands apply their hunks under apply.whitespace and core.whitespace,
// wherever they are set: the bytes written follow them, and "error" refuses. The diff sheet's
// hunk actions do the same, here with the rules set in the repository's configuration
// (HunkWhitespaceParityTest sets them in the user's). Each row is compared with git's own
// command on a copy, as HunkParityTest does.
#include "TestRegistry.h"
#include "HunkParitySupport.h"

#include <QTest>

using namespace PelkTest;

class HunkRepoWhitespaceParityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setGitIdentity(); }

    void sameAsGitsOwn_data() { addWhitespaceRows(true); }
    void sameAsGitsOwn() { expectRowSameAsGitsOwn(m_templates); }

private:
    RepoTemplates m_templates;
};

PELK_TEST_CLASS(HunkRepoWhitespaceParityTest)
#include "HunkRepoWhitespaceParityTest.moc"
