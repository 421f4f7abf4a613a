#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One profile of the user's AWS credentials and config files, both files' words merged.
struct AWSProfile
{
    QString name;                        // unique within one list
    QString accessKey;                   // empty when neither file gives one
    QString secretKey;                   // empty when neither file gives one
    std::optional<QString> sessionToken; // never empty
    std::optional<QString> region;       // never empty
    std::optional<QString> endpoint;     // as written; never empty
    QUrl sourceFile;                     // the credentials file when it has the profile, else the config file
    bool isSSOProfile = false;           // set up for single sign-on, without an access key

    // Static keys to sign with: both keys given.
    bool isUsable() const { return !accessKey.isEmpty() && !secretKey.isEmpty(); }

    friend bool operator==(const AWSProfile &, const AWSProfile &) = default;
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::AWSProfile)
