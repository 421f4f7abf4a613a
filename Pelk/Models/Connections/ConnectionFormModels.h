#pragma once

#include "Remotes/S3/S3Preset.h"

#include <QString>

#include <optional>

namespace Pelk {

// What the user types into the add-connection sheet's forms, one model per kind, as text so
// that half-typed input can live here. isValid() judges required fields after trimming; the
// sheet saves and tests the text exactly as typed.

struct SFTPFormModel
{
    QString name;
    QString host;
    QString port = QStringLiteral("22");
    QString user;
    QString identityPath; // optional
    QString password;     // optional; offered after the agent and keys (SFTPAskpass)

    bool isValid() const;
    friend bool operator==(const SFTPFormModel &, const SFTPFormModel &) = default;
};

struct FTPFormModel
{
    QString name;
    QString host;
    QString port = QStringLiteral("21");
    QString user;
    QString password;
    bool useTLS = false; // FTPS with explicit TLS

    bool isValid() const;
    friend bool operator==(const FTPFormModel &, const FTPFormModel &) = default;
};

struct S3FormModel
{
    S3FormModel(); // the defaults of Amazon S3 in us-east-1

    QString name;
    S3Preset preset = S3Preset::awsS3;
    QString zone = QStringLiteral("us-east-1"); // what the preset's endpoint is made of; no field shows it
    QString endpoint;
    QString region = QStringLiteral("us-east-1");
    QString bucket; // optional
    QString accessKey;
    QString secretKey;
    bool pathStyle = false;

    bool isValid() const;
    // The preset's region and path style, and (but for custom) its zone and endpoint.
    void applyPresetDefaults();
    friend bool operator==(const S3FormModel &, const S3FormModel &) = default;
};

struct WebDAVFormModel
{
    QString name;
    QString baseURL = QStringLiteral("https://");
    QString username;
    QString password;
    // The password may go over plain HTTP to a host other than this machine.
    bool allowInsecureHTTP = false;

    bool isValid() const;
    friend bool operator==(const WebDAVFormModel &, const WebDAVFormModel &) = default;
};

struct SMBFormModel
{
    QString name;
    QString host;
    QString share;
    QString user;
    QString password;
    QString domain; // optional

    bool isValid() const;
    friend bool operator==(const SMBFormModel &, const SMBFormModel &) = default;
};

namespace ConnectionForms {
// Not empty once white space and line breaks are trimmed from both ends.
bool isFilled(const QString &text);
// A port as typed: an optional "+" or "-" and ASCII digits, within 64 bits; none otherwise.
std::optional<qint64> readPort(const QString &text);
// The validity rule of a port: readPort() gives a number from 1 to 65535.
bool isValidPort(const QString &text);
// Whether a stored port is one: 1 to 65535.
bool isPortInRange(qint64 port);
// The port as typed when it is valid, else `fallback` (never a number cut to fit).
qint64 portOr(const QString &text, qint64 fallback);
} // namespace ConnectionForms

} // namespace Pelk
