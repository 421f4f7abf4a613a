/*
 * Sets up TLS files for a test by driving the openssl program through runTool in three runs that
 * hand files to each other in one folder. The first makes a self-signed authority, the second a
 * server key and signing request, and the third signs that request with the authority's key. A
 * failure at any point ends the work and comes back as text, leaving the files made so far in
 * place.
 */
#include "TestCertificates.h"

#include "TempTree.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace PelkTest {

QString makeTestCertificates(const QString &tls, const QString &authorityName, const QByteArray &serverExtensions,
                             TestKey key)
{
    const QString openssl = QStringLiteral("/usr/bin/openssl");
    if (!QFileInfo(openssl).isExecutable())
        return QStringLiteral("openssl is not installed");
    // The folder must already exist, as opening the file does not create it.
    QFile extensions(tls + QStringLiteral("/ext.cnf"));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(serverExtensions) != serverExtensions.size())
        return QStringLiteral("the certificate extensions cannot be written");
    // Closing flushes Qt's buffer, so the signing run, a separate process, reads the whole file.
    extensions.close();
    const QStringList newKey = key == TestKey::ec
        ? QStringList{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                      QStringLiteral("ec_paramgen_curve:prime256v1")}
        : QStringList{QStringLiteral("-newkey"), QStringLiteral("rsa:2048")};
    // The order matters: the last step reads ca.crt, ca.key and server.csr from the first two.
    // With -nodes and -subj, openssl asks for no passphrase or name. A slash in authorityName
    // would start a new subject field.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=") + authorityName, QStringLiteral("-keyout"), tls + QStringLiteral("/ca.key"),
                          QStringLiteral("-out"), tls + QStringLiteral("/ca.crt"), QStringLiteral("-addext"),
                          QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + newKey
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
                          tls + QStringLiteral("/server.key"), QStringLiteral("-out"), tls + QStringLiteral("/server.csr")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), tls + QStringLiteral("/server.csr"),
                    QStringLiteral("-CA"), tls + QStringLiteral("/ca.crt"), QStringLiteral("-CAkey"), tls + QStringLiteral("/ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    tls + QStringLiteral("/ext.cnf"), QStringLiteral("-out"), tls + QStringLiteral("/server.crt")},
    };
    for (const QStringList &step : steps) {
        QByteArray output;
        // This runTool overload merges standard error into output, so the returned text carries
        // openssl's own message.
        if (runTool(openssl, step, &output) != 0)
            return QStringLiteral("openssl failed: ") + QString::fromUtf8(output);
    }
    return {};
}

} // namespace PelkTest
