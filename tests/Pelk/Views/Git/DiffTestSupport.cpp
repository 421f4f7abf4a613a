/*
 * Builds the repositories, git settings and AI answers that the diff tests run on. TestGitConfig
 * points git at a private settings file through the environment for as long as it lives.
 * expectedDiffs writes each file's head, index and work states in turn, then has diffsOf ask git
 * itself for the staged and unstaged diffs. ScriptedSummariser records what it is asked and
 * replies from its preset pieces, drafts and failure, at once or, for a held text stream, when
 * release() is called.
 */
#include "DiffTestSupport.h"

#include "../../../PelkCore/Git/GitFixture.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace PelkTest {

QByteArray numbered(int from, int to, const QByteArray &eol)
{
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + eol;
    return text;
}

// The old values are saved in the initialisers, before the body overwrites them. Git processes
// started later inherit the new ones, and the file supplies the identity that commits need.
TestGitConfig::TestGitConfig()
    : m_savedGlobal(qgetenv("GIT_CONFIG_GLOBAL")), m_savedNoSystem(qgetenv("GIT_CONFIG_NOSYSTEM"))
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly))
        file.write("[user]\n\tname = Pelk Tester\n\temail = tester@example.invalid\n[init]\n\tdefaultBranch = main\n");
    file.close();
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(path()));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

TestGitConfig::~TestGitConfig()
{
    // qgetenv() gives a null array for a variable that was not set, so that one is removed again;
    // one that was set but empty is put back as empty.
    for (const auto &[name, saved] : {std::pair{"GIT_CONFIG_GLOBAL", m_savedGlobal}, std::pair{"GIT_CONFIG_NOSYSTEM", m_savedNoSystem}}) {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
}

QString TestGitConfig::path() const
{
    return m_dir.path() + QStringLiteral("/gitconfig");
}

void TestGitConfig::set(const QString &key, const QString &value) const
{
    ToolOptions options;
    options.timeoutMs = 30000;
    runTool(realGit(), {QStringLiteral("config"), QStringLiteral("--file"), path(), key, value}, options);
}

// The file name reaches open() as the bytes given, so it need not be UTF-8. The folder part is
// created through QString and so must be valid UTF-8.
void writeRaw(const QByteArray &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(QString::fromUtf8(path)).absolutePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    qsizetype done = 0;
    // write() may take less than it was offered. If 4 of 10 bytes go out, the next round offers
    // the 6 that start at offset 4.
    while (done < contents.size()) {
        const ssize_t wrote = ::write(fd, contents.constData() + done, std::size_t(contents.size() - done));
        if (wrote <= 0)
            break;
        done += wrote;
    }
    ::close(fd);
}

// The first diff compares HEAD with the index (--cached), the second the index with the working
// files.
RepoDiffs diffsOf(const QString &repo)
{
    const GitRepo git(repo);
    // The test's own look runs no program of the repository's either.
    const QStringList plain{QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")};
    return {git.git(plain + QStringList{QStringLiteral("--cached")}), git.git(plain)};
}

RepoDiffs expectedDiffs(const QString &folder, const QList<FileState> &files)
{
    // Every file is added with "add -A", so names that are not UTF-8 never pass through an
    // argument.
    GitRepo repo(folder);
    const QByteArray root = QFile::encodeName(folder) + '/';
    // Takes a pointer to member so that the same steps serve both head and index. A file without
    // that side is deleted, and "add -A" then records the deletion; unlinking one that never
    // existed does no harm.
    const auto stage = [&](std::optional<QByteArray> FileState::*side) {
        for (const FileState &file : files) {
            if (file.*side)
                writeRaw(root + file.name, *(file.*side));
            else
                ::unlink(QByteArray(root + file.name).constData());
        }
        repo.git({QStringLiteral("add"), QStringLiteral("-A")});
    };
    stage(&FileState::head);
    // With --allow-empty the base commit is made even when no file has a head side.
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("base")});
    stage(&FileState::index);
    // Written last and not added, so the index keeps its own state. With head "a", index "b" and
    // work "c", the staged diff shows a to b and the unstaged one b to c.
    for (const FileState &file : files) {
        if (file.work)
            writeRaw(root + file.name, *file.work);
        else
            ::unlink(QByteArray(root + file.name).constData());
    }
    return diffsOf(folder);
}

// The failure follows the pieces, so a reader sees partial text first. The script is read when
// this runs, which for a held stream is at release().
void ScriptedSummariser::answer(Pelk::AITextStream::Writer &writer)
{
    for (const QString &piece : std::as_const(pieces))
        writer.yield(Pelk::AITextEvent::piece(piece));
    if (failure)
        writer.yield(Pelk::AITextEvent::failure(std::make_exception_ptr(Pelk::AIError::providerError(*failure))));
    writer.finish();
}

void ScriptedSummariser::release()
{
    // Does nothing when no stream is held, and the reset makes a second call harmless.
    if (m_held) {
        answer(*m_held);
        m_held.reset();
    }
}

QCoro::Task<QString> ScriptedSummariser::summariseDiff(QString diff)
{
    inputs << diff;
    co_return pieces.join(QString());
}

QCoro::Task<QString> ScriptedSummariser::summariseCommit(QString subject, QString body, QString stats)
{
    commitAsks << QStringList{subject, body, stats};
    co_return pieces.join(QString());
}

// Gives only the last draft, where the streaming form yields each in order.
QCoro::Task<Pelk::AICommitDraft> ScriptedSummariser::draftCommitMessage(QString diff)
{
    inputs << diff;
    co_return drafts.isEmpty() ? Pelk::AICommitDraft() : drafts.last();
}

Pelk::AITextStream ScriptedSummariser::streamSummariseDiff(const QString &diff)
{
    inputs << diff;
    auto [stream, writer] = Pelk::AITextStream::create();
    // There is room for one held writer; another held request replaces it.
    if (hold)
        m_held = std::move(writer);
    else
        answer(writer);
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(stream);
}

Pelk::AITextStream ScriptedSummariser::streamSummariseCommit(const QString &subject, const QString &body, const QString &stats)
{
    commitAsks << QStringList{subject, body, stats};
    // Going through the diff stream makes hold and failure apply here too, and also records the
    // subject in inputs, which summariseCommit does not do.
    return streamSummariseDiff(subject);
}

// Ignores hold: the stream is already finished when it is returned.
Pelk::AIDraftStream ScriptedSummariser::streamDraftCommitMessage(const QString &diff)
{
    inputs << diff;
    auto [stream, writer] = Pelk::AIDraftStream::create();
    for (const Pelk::AICommitDraft &draft : drafts)
        writer.yield(Pelk::AIDraftEvent::piece(draft));
    if (failure)
        writer.yield(Pelk::AIDraftEvent::failure(std::make_exception_ptr(Pelk::AIError::providerError(*failure))));
    writer.finish();
    return std::move(stream);
}

} // namespace PelkTest
