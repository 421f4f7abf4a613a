#pragma once

#include "TempTree.h"
#include "DiffTestSupport.h"
#include "../../../PelkCore/Git/GitFixture.h"

#include <QString>
#include <QStringList>

namespace PelkTest {

// A clone with a bare repository on disk as its remote (no server): main pushed and followed,
// so what is fetched, pulled and pushed changes the ahead and behind counts.
struct ClonedRepo
{
    TestGitConfig config;
    TempTree tree;
    GitRepo remote{tree.path("remote.git"), true};
    GitRepo work{tree.path("work")};

    ClonedRepo()
    {
        work.write("a", "1\n");
        work.commitAll("first");
        work.git({"remote", "add", "origin", remote.path()});
        work.git({"push", "-q", "-u", "origin", "main"});
    }

    // Another clone of the remote, which pushes a commit of its own.
    void pushFromElsewhere(const QString &file = QStringLiteral("elsewhere")) const
    {
        const QString other = tree.path("other");
        if (!tree.exists("other"))
            remote.git({"clone", "-q", remote.path(), other});
        GitRepo clone(other); // "git init" again leaves the clone as it is
        clone.write(file, "from elsewhere\n");
        clone.commitAll("elsewhere");
        clone.git({"push", "-q"});
    }

    QStringList branchNames() const
    {
        return QString::fromUtf8(work.git({"for-each-ref", "--format=%(refname:short)", "refs/heads/"}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString currentBranch() const { return QString::fromUtf8(work.git({"branch", "--show-current"})).trimmed(); }
};

// A git that behaves as the real one except for the calls whose arguments hold `word`, which
// run `body` (a shell fragment) instead.
inline QString gitExceptFor(const FakeGit &fake, const QString &word, const QByteArray &body)
{
    return fake.makeScript(QStringLiteral("bin/git"),
                           "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = \"" + word.toUtf8() + "\" ]; then\n    " + body
                               + "\n  fi\ndone\nexec " + realGit().toUtf8() + " \"$@\"\n");
}

} // namespace PelkTest
