#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// The S3-compatible providers the add-connection form offers, in the form's order. The raw value
// is the case name.
class S3Preset
{
public:
    enum Value { awsS3, cloudflareR2, backblazeB2, minio, digitalOceanSpaces, wasabi, custom };

    constexpr S3Preset(Value value) : m_value(value) {}
    constexpr Value value() const { return m_value; }

    static QList<S3Preset> allCases();
    // Exact, case-sensitive match of a raw value.
    static std::optional<S3Preset> fromRawValue(const QString &rawValue);

    QString rawValue() const;
    QString displayName() const;
    QString defaultRegion() const;
    bool defaultUsePathStyle() const;
    // The endpoint for a zone (a region, an account id, a host and port, or a whole URL for
    // custom), inserted unchanged; none when the text formed does not parse as a URL.
    std::optional<QUrl> endpoint(const QString &zone) const;

    friend constexpr bool operator==(S3Preset a, S3Preset b) { return a.m_value == b.m_value; }

private:
    Value m_value;
};

inline size_t qHash(S3Preset preset, size_t seed = 0)
{
    return qHash(preset.rawValue(), seed);
}

} // namespace Pelk
