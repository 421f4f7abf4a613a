#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class QMimeData;

namespace Pelk {

// What a dragged tab carries: the tab, the pane it came from, and where the tab was when the
// drag started. Made fresh for each drag, never stored.
struct TabPayload
{
    QUuid id;
    QUuid paneID;
    QUrl url;

    friend bool operator==(const TabPayload &, const TabPayload &) = default;
};

// What a dragged pane (its header) carries.
struct PaneDragPayload
{
    QUuid paneID;

    friend bool operator==(const PaneDragPayload &, const PaneDragPayload &) = default;
};

// What a dragged SSH host of the sidebar carries: the alias from the user's SSH configuration.
struct SSHHostPayload
{
    QString alias;

    friend bool operator==(const SSHHostPayload &, const SSHHostPayload &) = default;
};

size_t qHash(const TabPayload &payload, size_t seed = 0);
size_t qHash(const PaneDragPayload &payload, size_t seed = 0);
size_t qHash(const SSHHostPayload &payload, size_t seed = 0);

// The payloads on the drag pasteboard. Each travels as one compact JSON object under its own
// type ("dev.pelk.tabpayload", "dev.pelk.panepayload", "dev.pelk.sshhostpayload"): UUIDs as
// their upper-case 36-character text, the URL as its full text. Reading needs every key of
// the record with the right kind of value (a UUID that parses, a URL that is valid); other
// keys are ignored. A tab also travels as its folder's URL (text/uri-list) and a host as its
// alias (plain text), for targets outside the application; neither turns back into a payload.
namespace DragPayloads {
inline const QString tabPayloadType = QStringLiteral("dev.pelk.tabpayload");
inline const QString panePayloadType = QStringLiteral("dev.pelk.panepayload");
inline const QString sshHostPayloadType = QStringLiteral("dev.pelk.sshhostpayload");

QByteArray toJson(const TabPayload &payload);
QByteArray toJson(const PaneDragPayload &payload);
QByteArray toJson(const SSHHostPayload &payload);
std::optional<TabPayload> tabPayloadFromJson(const QByteArray &json);
std::optional<PaneDragPayload> panePayloadFromJson(const QByteArray &json);
std::optional<SSHHostPayload> sshHostPayloadFromJson(const QByteArray &json);

// New mime data for a drag (the caller's QDrag takes it).
QMimeData *mimeData(const TabPayload &payload);
QMimeData *mimeData(const PaneDragPayload &payload);
QMimeData *mimeData(const SSHHostPayload &payload);
// The payload a drag carries, when it carries one that reads.
std::optional<TabPayload> tabPayload(const QMimeData *mime);
std::optional<PaneDragPayload> panePayload(const QMimeData *mime);
std::optional<SSHHostPayload> sshHostPayload(const QMimeData *mime);
} // namespace DragPayloads

} // namespace Pelk
