/*
 * Answers questions about a provider preset from one constant table with a row for each enum
 * value. Accessors find their row by the enum's number, while the lookup by raw value scans the
 * rows. endpoint() sets the zone between a row's two pieces of text, except for the presets that
 * have none.
 */
#include "S3Preset.h"

namespace Pelk {

namespace {

struct PresetRow
{
    S3Preset::Value value;
    const char *rawValue;
    const char *displayName;
    const char *defaultRegion;
    bool defaultUsePathStyle;
    // The endpoint text around the zone: "https://" + before + zone + after.
    const char *before;
    const char *after;
};

// The providers' published S3 endpoint domains.
const PresetRow rows[] = {
    {S3Preset::awsS3, "awsS3", "Amazon S3", "us-east-1", false, "s3.", ".amazonaws.com"},
    {S3Preset::cloudflareR2, "cloudflareR2", "Cloudflare R2", "auto", true, "", ".r2.cloudflarestorage.com"},
    {S3Preset::backblazeB2, "backblazeB2", "Backblaze B2", "us-west-002", true, "s3.", ".backblazeb2.com"},
    {S3Preset::minio, "minio", "MinIO", "us-east-1", true, nullptr, nullptr},
    {S3Preset::digitalOceanSpaces, "digitalOceanSpaces", "DigitalOcean Spaces", "nyc3", false, "",
     ".digitaloceanspaces.com"},
    {S3Preset::wasabi, "wasabi", "Wasabi", "us-east-1", true, "s3.", ".wasabisys.com"},
    {S3Preset::custom, "custom", "Custom (S3 compatible)", "us-east-1", true, nullptr, nullptr},
};

// The enum value is the index, so the rows must stay in the order of S3Preset::Value; a value
// added to one has to go in the same place in the other.
const PresetRow &rowOf(S3Preset preset)
{
    return rows[preset.value()];
}

std::optional<QUrl> parsed(const QString &text)
{
    // Strict mode refuses malformed text that QUrl's default tolerant mode would try to repair.
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

QList<S3Preset> S3Preset::allCases()
{
    QList<S3Preset> all;
    for (const PresetRow &row : rows)
        all.append(row.value);
    return all;
}

std::optional<S3Preset> S3Preset::fromRawValue(const QString &rawValue)
{
    for (const PresetRow &row : rows) {
        if (rawValue == QLatin1String(row.rawValue))
            return S3Preset(row.value);
    }
    return std::nullopt;
}

QString S3Preset::rawValue() const
{
    return QLatin1String(rowOf(*this).rawValue);
}

QString S3Preset::displayName() const
{
    return QLatin1String(rowOf(*this).displayName);
}

QString S3Preset::defaultRegion() const
{
    return QLatin1String(rowOf(*this).defaultRegion);
}

bool S3Preset::defaultUsePathStyle() const
{
    return rowOf(*this).defaultUsePathStyle;
}

std::optional<QUrl> S3Preset::endpoint(const QString &zone) const
{
    switch (m_value) {
    case custom:
        return parsed(zone);
    case minio:
        return parsed(QStringLiteral("http://") + zone);
    default:
        break;
    }
    const PresetRow &row = rowOf(*this);
    return parsed(QStringLiteral("https://") + QLatin1String(row.before) + zone + QLatin1String(row.after));
}

} // namespace Pelk
