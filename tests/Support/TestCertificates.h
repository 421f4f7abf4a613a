#pragma once

#include <QByteArray>
#include <QString>

namespace PelkTest {

// The key of a test certificate: EC keys are made in an instant; RSA where a server wants it.
enum class TestKey { ec, rsa };

// A test authority and a server certificate for localhost that it signed, made in the folder
// tls: ca.crt, ca.key, server.crt and server.key. serverExtensions are the server
// certificate's extension lines (its subject names, usages). Empty when made, else why not.
QString makeTestCertificates(const QString &tls, const QString &authorityName, const QByteArray &serverExtensions,
                             TestKey key = TestKey::ec);

} // namespace PelkTest
