/*
 * Holds the input of the add-connection sheet and turns it into a connection, either tried against
 * a server or added to the store. Test and save are coroutines that announce their busy state
 * through changed() before they wait, so the buttons' condition in canTestOrSave() follows them.
 * Since the sheet may close during a wait, both look at a QPointer to the model before they touch
 * its members again. buildConnection() makes the record that save() hands over, with the secret
 * beside it and not inside.
 */
#include "AddConnectionModel.h"

#include "ConnectionProbe.h"
#include "ConnectionStore.h"

#include "Platform/DesktopTerms.h"
#include "Platform/PelkError.h"

namespace Pelk {

AddConnectionModel::AddConnectionModel(ConnectionStore &store, QObject *parent) : QObject(parent), m_store(&store)
{
}

AddConnectionModel::~AddConnectionModel() = default;

void AddConnectionModel::choose(ConnectionKind kind)
{
    m_kind = kind;
    Q_EMIT changed();
}

void AddConnectionModel::back()
{
    m_kind.reset();
    m_testStatus = {};
    m_saveError.reset();
    Q_EMIT changed();
}

// The switch names every kind and has no default, so a compiler that warns about unhandled
// enumerators points here when a kind is added. The cloud drives have no form model and fall
// through to false.
bool AddConnectionModel::isFormValid(ConnectionKind kind) const
{
    switch (kind) {
    case ConnectionKind::sftp:
        return m_sftp.isValid();
    case ConnectionKind::ftp:
        return m_ftp.isValid();
    case ConnectionKind::s3:
        return m_s3.isValid();
    case ConnectionKind::webdav:
        return m_webdav.isValid();
    case ConnectionKind::smb:
        return m_smb.isValid();
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        break;
    }
    return false;
}

bool AddConnectionModel::canTestOrSave() const
{
    return m_kind && isFormValid(*m_kind) && m_testStatus.state != TestState::testing && !m_saving;
}

void AddConnectionModel::setTestStatus(TestStatus status)
{
    m_testStatus = std::move(status);
    Q_EMIT changed();
}

QCoro::Task<> AddConnectionModel::runTest(ConnectionKind kind)
{
    QPointer<AddConnectionModel> self(this);
    // Numbers this test so that a late outcome can be told from the current one. If test 1 is
    // still waiting when test 2 starts, the member is 2, and test 1 finds its own 1 unequal and
    // leaves the status alone.
    const quint64 generation = ++m_testGeneration;
    setTestStatus({TestState::testing, {}});
    TestStatus outcome;
    try {
        QCoro::Task<QString> testing = ConnectionProbe::run(self, kind);
        QString text = co_await std::move(testing);
        outcome = {TestState::ok, std::move(text)};
    } catch (const CancelledError &) {
        co_return; // the sheet closed meanwhile
    } catch (...) {
        // The drivers mask the password in what the server said before they put it into their
        // sentence (ServerWords), so it is in no form here; the sentence itself is never masked,
        // where a short password would hide Pelk's own words.
        outcome = {TestState::failed, messageOf(std::current_exception(), QStringLiteral("The test failed."))};
    }
    // The pointer has to be tested first: m_testGeneration is a member and must not be read once
    // the model is gone.
    if (self && generation == m_testGeneration)
        setTestStatus(std::move(outcome));
}

QString AddConnectionModel::blurb(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::sftp:
        return QStringLiteral("SSH file transfer (uses local OpenSSH client)");
    case ConnectionKind::ftp:
        return QStringLiteral("FTP / FTPS (uses local curl)");
    case ConnectionKind::s3:
        return QStringLiteral("AWS S3, R2, B2, MinIO, DO Spaces, Wasabi");
    case ConnectionKind::webdav:
        return QStringLiteral("WebDAV, ownCloud, Nextcloud");
    case ConnectionKind::smb:
        return DesktopTerms::text(QStringLiteral("SMB / CIFS share (mounted via mount_smbfs)"));
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        return ConnectionKinds::displayName(kind) + QStringLiteral(" — Coming soon (OAuth client pending)");
    }
    return {};
}

namespace {

// Makes a blank field an absent value. Connection::toJson() leaves absent values out but writes
// empty texts, and Connection::subtitle() falls back to the S3 endpoint only when the bucket is
// absent.
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

std::pair<Connection, std::optional<QString>> AddConnectionModel::buildConnection(ConnectionKind kind) const
{
    // A new id on each call means that two calls for the same form describe two different
    // connections.
    Connection c;
    c.id = QUuid::createUuid();
    c.kind = kind;
    std::optional<QString> secret;
    switch (kind) {
    case ConnectionKind::sftp:
        c.name = m_sftp.name;
        c.sftpHost = m_sftp.host;
        c.sftpPort = ConnectionForms::portOr(m_sftp.port, 22);
        c.sftpUser = m_sftp.user;
        c.sftpIdentityPath = unlessEmpty(m_sftp.identityPath);
        secret = unlessEmpty(m_sftp.password);
        break;
    case ConnectionKind::ftp:
        c.name = m_ftp.name;
        c.ftpHost = m_ftp.host;
        c.ftpPort = ConnectionForms::portOr(m_ftp.port, 21);
        c.ftpUser = m_ftp.user;
        c.ftpUseTLS = m_ftp.useTLS;
        secret = unlessEmpty(m_ftp.password);
        break;
    case ConnectionKind::s3:
        c.name = m_s3.name;
        c.s3Endpoint = m_s3.endpoint;
        c.s3Region = m_s3.region;
        c.s3Bucket = unlessEmpty(m_s3.bucket);
        c.s3AccessKey = m_s3.accessKey;
        c.s3PathStyle = m_s3.pathStyle;
        // Passed on even when blank, as for WebDAV below: the store then gets an empty secret,
        // whereas a blank SFTP, FTP or SMB password gives no secret.
        secret = m_s3.secretKey;
        break;
    case ConnectionKind::webdav:
        c.name = m_webdav.name;
        c.webdavBaseURL = m_webdav.baseURL;
        c.webdavUsername = m_webdav.username;
        // Set only when ticked, so the flag is otherwise absent and its key stays out of the
        // stored form.
        if (m_webdav.allowInsecureHTTP)
            c.webdavAllowInsecureHTTP = true;
        secret = m_webdav.password;
        break;
    case ConnectionKind::smb:
        c.name = m_smb.name;
        c.smbHost = m_smb.host;
        c.smbShare = m_smb.share;
        c.smbUser = m_smb.user;
        c.smbDomain = unlessEmpty(m_smb.domain);
        secret = unlessEmpty(m_smb.password);
        break;
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        c.name = ConnectionKinds::displayName(kind);
        break;
    }
    return {c, secret};
}

QCoro::Task<bool> AddConnectionModel::save(ConnectionKind kind)
{
    // Refuses a second save while one is writing, and also a store that has been destroyed.
    // Neither case sets saveError() or emits a signal.
    if (!m_store || m_saving)
        co_return false;
    QPointer<AddConnectionModel> self(this);
    auto [connection, secret] = buildConnection(kind);
    // Set before the first wait, so that a save() called in the meantime is turned away by the
    // check above.
    m_saving = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        QCoro::Task<> adding = m_store->add(std::move(connection), std::move(secret));
        co_await std::move(adding);
    } catch (const PelkError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // With the model gone, the store's result still reaches the caller, but no member may be
    // touched and no signal sent.
    if (!self)
        co_return !failure;
    m_saving = false;
    // Success stores an empty value here, which also clears the sentence of an earlier failed
    // save.
    m_saveError = failure;
    Q_EMIT changed();
    if (!failure)
        Q_EMIT saved();
    co_return !failure;
}

ConnectionStore *AddConnectionModel::store() const
{
    return m_store;
}

} // namespace Pelk
