#pragma once

#include "Connection.h"
#include "ConnectionFormModels.h"

#include "Models/Remotes/RemoteDrivers.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

namespace Pelk {

class ConnectionStore;

// The add-connection sheet's state and actions, without widgets: the chosen kind (none: the
// kind picker), the five form models (each kept while the user goes back and forth), the
// last connection test's outcome and the last failed save. Main thread; made anew for each
// presentation of the sheet.
class AddConnectionModel : public QObject
{
    Q_OBJECT
public:
    enum class TestState { idle, testing, ok, failed };
    struct TestStatus
    {
        TestState state = TestState::idle;
        QString text; // the outcome shown for ok and failed
        friend bool operator==(const TestStatus &, const TestStatus &) = default;
    };

    explicit AddConnectionModel(ConnectionStore &store, QObject *parent = nullptr);
    ~AddConnectionModel() override;

    const std::optional<ConnectionKind> &kind() const { return m_kind; }
    // The form of a kind; the status and save error stay as they are.
    void choose(ConnectionKind kind);
    // Back to the kind picker: the test outcome and save error go, the forms stay.
    void back();

    // The forms' models. A form writes to its model, then calls edited().
    SFTPFormModel &sftp() { return m_sftp; }
    FTPFormModel &ftp() { return m_ftp; }
    S3FormModel &s3() { return m_s3; }
    WebDAVFormModel &webdav() { return m_webdav; }
    SMBFormModel &smb() { return m_smb; }
    const SFTPFormModel &sftp() const { return m_sftp; }
    const FTPFormModel &ftp() const { return m_ftp; }
    const S3FormModel &s3() const { return m_s3; }
    const WebDAVFormModel &webdav() const { return m_webdav; }
    const SMBFormModel &smb() const { return m_smb; }
    void edited() { Q_EMIT changed(); }

    const TestStatus &testStatus() const { return m_testStatus; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    bool isSaving() const { return m_saving; }
    // The kind's model is valid (never for the cloud drives).
    bool isFormValid(ConnectionKind kind) const;
    // Test and Save are offered: a kind with a valid form, no test running and no save writing.
    bool canTestOrSave() const;

    // Tries the chosen kind's form against its server without saving anything (a
    // ConnectionProbe); the outcome lands in testStatus(). A test whose model was
    // closed meanwhile is dropped, and of overlapping tests only the last one started speaks.
    QCoro::Task<> runTest(ConnectionKind kind);
    // Adds the form's connection (and its secret) to the store; true when it was saved, and
    // then saved() is announced. A failure's sentence lands in saveError().
    QCoro::Task<bool> save(ConnectionKind kind);
    // The connection of a kind's form (a fresh id, the text as typed) and its secret, if any.
    std::pair<Connection, std::optional<QString>> buildConnection(ConnectionKind kind) const;

    // The tools the connection test's drivers run (tests point them at wrappers).
    void setTools(RemoteDrivers::Tools tools) { m_tools = std::move(tools); }
    const RemoteDrivers::Tools &tools() const { return m_tools; }
    // The store the sheet adds to; its HTTP session carries the connection test's requests.
    ConnectionStore *store() const;

    // The blurb of a kind's card in the picker.
    static QString blurb(ConnectionKind kind);

Q_SIGNALS:
    void changed();
    void saved();

private:
    void setTestStatus(TestStatus status);

    QPointer<ConnectionStore> m_store;
    std::optional<ConnectionKind> m_kind;
    SFTPFormModel m_sftp;
    FTPFormModel m_ftp;
    S3FormModel m_s3;
    WebDAVFormModel m_webdav;
    SMBFormModel m_smb;
    TestStatus m_testStatus;
    std::optional<QString> m_saveError;
    bool m_saving = false;
    quint64 m_testGeneration = 0;
    RemoteDrivers::Tools m_tools;
};

} // namespace Pelk
