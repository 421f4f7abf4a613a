/*
 * Tries out what the add-connection form holds by making a temporary driver for the chosen kind
 * and having it do a little real work on the server. run() picks the probe for the kind, and that
 * probe builds credentials from the form, awaits the driver and returns a success sentence;
 * failures travel to the caller as exceptions. The form can change or disappear during any wait,
 * so the probes go through alive() whenever they return to it, and a reference into the form is
 * used only up to the next co_await.
 */
#include "ConnectionProbe.h"

#include "AddConnectionModel.h"
#include "ConnectionStore.h"
#include "URLUserInfo.h"

#include "Platform/PelkError.h"
#include "Remotes/FTP/FTPDriver.h"
#include "Remotes/S3/S3Driver.h"
#include "Remotes/SFTP/SFTPDriver.h"
#include "Remotes/SMB/SMBDriver.h"
#include "Remotes/WebDAV/WebDAVDriver.h"

#include <QUrl>

namespace Pelk {

namespace {

// The HTTP session the store's connections send through (null: the driver makes its own).
QNetworkAccessManager *httpOf(const ConnectionStore *store)
{
    return store ? store->access().http : nullptr;
}

std::optional<QUrl> parsedURL(const QString &text)
{
    // The same test that isValid() of the S3 and WebDAV forms uses, so form and probe agree on
    // which text is an address.
    if (!RemoteDrivers::parsesAsURL(text))
        return std::nullopt;
    return QUrl(text, QUrl::StrictMode);
}

// A sentence of the probe's own, refused before any driver is made.
class FormError : public PelkError
{
public:
    using PelkError::PelkError;
};

} // namespace

const AddConnectionModel &ConnectionProbe::alive(const Model &model)
{
    // The QPointer turns null once the model is destroyed. The reference returned is good only
    // until the coroutine next suspends, so call this again after each co_await instead of keeping
    // it.
    if (!model)
        throw CancelledError();
    return *model;
}

// The model is taken by value, so that the coroutine holds its own QPointer across suspensions; a
// reference parameter could dangle by then.
QCoro::Task<QString> ConnectionProbe::run(Model model, ConnectionKind kind)
{
    std::optional<QCoro::Task<QString>> testing;
    switch (kind) {
    case ConnectionKind::sftp:
        testing.emplace(probeSFTP(model));
        break;
    case ConnectionKind::ftp:
        testing.emplace(probeFTP(model));
        break;
    case ConnectionKind::s3:
        testing.emplace(probeS3(model));
        break;
    case ConnectionKind::webdav:
        testing.emplace(probeWebDAV(model));
        break;
    case ConnectionKind::smb:
        testing.emplace(probeSMB(model));
        break;
    // These kinds have no probe to start. Each case either fills testing or throws, which is why
    // it can be dereferenced after the switch.
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive:
        throw FormError(ConnectionKinds::displayName(kind)
                        + QStringLiteral(" isn't fully wired yet — Pelk ships the protocol surface but no OAuth client."));
    }
    QCoro::Task<QString> chosen = std::move(*testing);
    QString text = co_await std::move(chosen);
    co_return text;
}

QCoro::Task<QString> ConnectionProbe::probeSFTP(Model model)
{
    // Read only before the wait below; the success text fetches the form afresh.
    const SFTPFormModel &form = alive(model).sftp();
    // As a session signs in: agent, keys and the identity file first, then the password.
    SFTPCredentials credentials(form.host, int(ConnectionForms::portOr(form.port, 22)), form.user,
                                form.identityPath.isEmpty() ? std::nullopt : std::optional<QString>(form.identityPath),
                                form.password.isEmpty() ? std::nullopt : std::optional<QString>(form.password));
    const std::shared_ptr<SFTPDriver> driver = RemoteDrivers::sftp(std::move(credentials), alive(model).tools());
    // "." is a relative path, which an SFTP server resolves from the directory the login starts
    // in, so the test doesn't need access to "/".
    QCoro::Task<QList<RemoteEntry>> listing = driver->list(QStringLiteral("."));
    co_await std::move(listing);
    // If the model went away during the listing, this throws CancelledError although the server
    // answered.
    co_return QStringLiteral("Connected to ") + alive(model).sftp().host + QLatin1Char('.');
}

QCoro::Task<QString> ConnectionProbe::probeFTP(Model model)
{
    const FTPFormModel &form = alive(model).ftp();
    // An invalid port is not reported here: "70000" in the form is tested as 21.
    FTPCredentials credentials{form.host, ConnectionForms::portOr(form.port, 21), form.user, form.password,
                               form.useTLS};
    const std::shared_ptr<FTPDriver> driver = RemoteDrivers::ftp(std::move(credentials), alive(model).tools());
    QCoro::Task<QList<RemoteEntry>> listing = driver->list(QStringLiteral("/"));
    co_await std::move(listing);
    co_return QStringLiteral("Connected to ") + alive(model).ftp().host + QLatin1Char('.');
}

QCoro::Task<QString> ConnectionProbe::probeS3(Model model)
{
    const S3FormModel &form = alive(model).s3();
    const std::optional<QUrl> endpoint = parsedURL(form.endpoint);
    if (!endpoint)
        throw FormError(QStringLiteral("Endpoint URL is not valid."));
    URLUserInfo::refuseInEndpoint(form.endpoint);
    S3Credentials credentials{*endpoint, form.accessKey, form.secretKey, form.region,
                              form.bucket.isEmpty() ? std::nullopt : std::optional<QString>(form.bucket), form.pathStyle};
    const std::shared_ptr<S3Driver> driver = RemoteDrivers::s3(std::move(credentials), httpOf(alive(model).store()));
    // C++ allows no co_await inside a catch handler, so the failure is kept here and the second
    // attempt runs after the handler has ended.
    std::exception_ptr bucketsFailure;
    try {
        QCoro::Task<QStringList> listing = driver->listBuckets();
        const QStringList buckets = co_await std::move(listing);
        // Success ends the probe here, for example with "Connected. 3 bucket(s) visible."; the
        // code after the handler runs only when listing the buckets failed.
        co_return QStringLiteral("Connected. ") + QString::number(buckets.size()) + QStringLiteral(" bucket(s) visible.");
    } catch (...) {
        bucketsFailure = std::current_exception();
    }
    // Keys that may read one bucket but not list the account's still pass with the bucket named.
    const QString bucket = alive(model).s3().bucket;
    // With no bucket to fall back on, the first failure is the answer. The name was read after the
    // wait, so one typed meanwhile counts. If listing that bucket fails too, its error is the one
    // reported.
    if (bucket.isEmpty())
        std::rethrow_exception(bucketsFailure);
    QCoro::Task<QList<S3Object>> top = driver->list(bucket, QString(), QStringLiteral("/"));
    co_await std::move(top);
    co_return QStringLiteral("Connected to bucket ") + alive(model).s3().bucket + QLatin1Char('.');
}

QCoro::Task<QString> ConnectionProbe::probeWebDAV(Model model)
{
    const WebDAVFormModel &form = alive(model).webdav();
    // A user and password written into the address are tried as a save would store them.
    QString address = form.baseURL;
    QString user = form.username;
    QString password = form.password;
    // Works on the three local copies, leaving the form as typed. It has to come before the
    // parsing, so that the URL given to the driver is made from the address as moveOut() leaves
    // it.
    URLUserInfo::moveOut(address, user, password);
    const std::optional<QUrl> baseURL = parsedURL(address);
    if (!baseURL)
        throw FormError(QStringLiteral("Base URL is not valid."));
    WebDAVCredentials credentials{*baseURL, user, password};
    const std::shared_ptr<WebDAVDriver> driver =
        RemoteDrivers::webdav(std::move(credentials), form.allowInsecureHTTP, httpOf(alive(model).store()));
    QCoro::Task<QList<WebDAVEntry>> listing = driver->list(QStringLiteral("/"), 0);
    co_await std::move(listing);
    // Both values are local, so the sentence names the address that was tested even if the form
    // has changed since. The fallback is the text after moveOut(), not the one typed.
    const QString named = baseURL->host().isEmpty() ? address : baseURL->host();
    co_return QStringLiteral("Connected to ") + named + QLatin1Char('.');
}

QCoro::Task<QString> ConnectionProbe::probeSMB(Model model)
{
    const SMBFormModel &form = alive(model).smb();
    SMBCredentials credentials(form.host, form.share, form.user, form.password,
                               form.domain.isEmpty() ? std::nullopt : std::optional<QString>(form.domain));
    const std::shared_ptr<SMBDriver> driver = RemoteDrivers::smb(std::move(credentials), alive(model).tools());
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> mounting = driver->mount();
        co_await std::move(mounting);
        QCoro::Task<QList<RemoteEntry>> listing = driver->list(QStringLiteral("/"));
        co_await std::move(listing);
        // Unmounting is part of the test: if it fails, the probe fails and goes through the
        // clean-up below.
        QCoro::Task<> unmounting = driver->unmount();
        co_await std::move(unmounting);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs outside the handler because it has to await; the original failure is rethrown only once
    // the clean-up is done.
    if (failure) {
        // One more try, so that a failed test leaves nothing mounted.
        QCoro::Task<> cleaning = driver->disconnect();
        co_await std::move(cleaning);
        std::rethrow_exception(failure);
    }
    // Host and share are read together with no wait between them, so they come from the same state
    // of the form: "nas" and "media" give "Connected to //nas/media."
    const SMBFormModel &now = alive(model).smb();
    co_return QStringLiteral("Connected to //") + now.host + QLatin1Char('/') + now.share + QLatin1Char('.');
}

} // namespace Pelk
