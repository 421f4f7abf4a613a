#pragma once

#include "AI/AISummariser.h"
#include "Models/AI/AIPreferences.h"
#include "Platform/UserDefaults.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace PelkTest {

// Lines "line FROM" .. "line TO", each ended by eol: a file whose hunks are easy to read.
QByteArray numbered(int from, int to, const QByteArray &eol = "\n");

// The tests' own "global" git configuration (GIT_CONFIG_GLOBAL; no system configuration): the
// identity of commits, plus whatever a test adds. The environment is put back afterwards.
class TestGitConfig
{
public:
    TestGitConfig();
    ~TestGitConfig();
    void set(const QString &key, const QString &value) const;
    QString path() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedGlobal;
    QByteArray m_savedNoSystem;
};

// One file of a repository as the test wants it: its bytes (a name that is not UTF-8 is given
// as bytes) in HEAD, in the index and in the work tree; absent where it does not exist.
struct FileState
{
    QByteArray name;
    std::optional<QByteArray> head;
    std::optional<QByteArray> index;
    std::optional<QByteArray> work;
};

// What "git diff --cached" and "git diff" print for a repository in these states, read from a
// repository the test builds itself in `folder`.
struct RepoDiffs
{
    QByteArray staged;
    QByteArray unstaged;
    friend bool operator==(const RepoDiffs &, const RepoDiffs &) = default;
};
RepoDiffs expectedDiffs(const QString &folder, const QList<FileState> &files);
RepoDiffs diffsOf(const QString &repo);

// Writes a file by the bytes of its path.
void writeRaw(const QByteArray &path, const QByteArray &contents);

// An AI provider in the test's process: it records what it is asked and answers every stream
// with the scripted pieces (a draft with the scripted drafts), then the scripted failure if any. While `hold` is set a stream
// stays open until release().
class ScriptedSummariser : public Pelk::AISummariser
{
public:
    QStringList inputs;
    // What each commit explanation was told: subject, body and the stats text.
    QList<QStringList> commitAsks;
    QStringList pieces;
    QList<Pelk::AICommitDraft> drafts; // what a commit message draft streams
    std::optional<QString> failure;
    bool hold = false;

    void release();

    QString providerLabel() const override { return QStringLiteral("Scripted"); }
    QCoro::Task<QString> summariseDiff(QString diff) override;
    QCoro::Task<QString> summariseCommit(QString subject, QString body, QString stats) override;
    QCoro::Task<Pelk::AICommitDraft> draftCommitMessage(QString diff) override;
    Pelk::AITextStream streamSummariseDiff(const QString &diff) override;
    Pelk::AITextStream streamSummariseCommit(const QString &subject, const QString &body, const QString &stats) override;
    Pelk::AIDraftStream streamDraftCommitMessage(const QString &diff) override;

private:
    void answer(Pelk::AITextStream::Writer &writer);
    std::optional<Pelk::AITextStream::Writer> m_held;
};

// The standard user defaults as they were when made, put back when it goes: a test that
// switches settings on (AI ones above all) leaves them as it found them for the classes run
// after it in the same process.
class KeptDefaults
{
public:
    KeptDefaults()
    {
        for (const QString &key : defaults().keys())
            m_saved.insert(key, defaults().value(key));
    }
    ~KeptDefaults()
    {
        for (const QString &key : defaults().keys()) {
            if (!m_saved.contains(key))
                defaults().remove(key);
        }
        for (auto it = m_saved.constBegin(); it != m_saved.constEnd(); ++it)
            defaults().setValue(it.key(), it.value());
    }
    KeptDefaults(const KeptDefaults &) = delete;
    KeptDefaults &operator=(const KeptDefaults &) = delete;

private:
    static Pelk::UserDefaults &defaults() { return Pelk::UserDefaults::standard(); }
    QJsonObject m_saved;
};

// AI settings with the test's provider switched on, for the test's time only.
struct ConfiguredAI
{
    KeptDefaults kept; // first: put back after the settings below are gone
    Pelk::AIPreferences prefs;
    std::shared_ptr<ScriptedSummariser> provider = std::make_shared<ScriptedSummariser>();

    ConfiguredAI()
    {
        prefs.setProviderKind(Pelk::AIProviderKind::local);
        prefs.setTestProvider(provider);
        prefs.setEnabled(true);
    }
};

} // namespace PelkTest
