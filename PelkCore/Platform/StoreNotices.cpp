/*
 * Carries a message from a store's thread to the notices object, which emits it when something
 * listens and otherwise keeps it for takeUnshown().
 */
#include "StoreNotices.h"

#include "ByteCountFormatter.h"
#include "FileNameCodec.h"
#include "PathNames.h"
#include "PlatformServices.h"
#include "PostTo.h"

#include <QMetaMethod>

#include <utility>

namespace Pelk {

StoreNotices *StoreNotices::current()
{
    return PlatformServices::exists() ? &PlatformServices::current().storeNotices() : nullptr;
}

void StoreNotices::post(const QString &message)
{
    StoreNotices *notices = current();
    if (!notices)
        return;
    // The list of unshown messages has no lock, so it is touched only after this hop.
    postTo(notices, [notices, message] { notices->deliver(message); });
}

QString StoreNotices::setAsideMessage(const QString &path, qint64 bytes, const QString &keptAs)
{
    // All three values go in with one arg() call, so a "%2" within a file name stays as it is.
    return QStringLiteral("\u201C%1\u201D (%2) couldn\u2019t be read, so it was set aside as \u201C%3\u201D.")
        .arg(FileNameCodec::display(PathNames::lastComponent(path)), ByteCountFormatter::format(bytes),
             FileNameCodec::display(keptAs));
}

QStringList StoreNotices::takeUnshown()
{
    return std::exchange(m_unshown, {});
}

void StoreNotices::deliver(const QString &message)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&StoreNotices::posted)))
        Q_EMIT posted(message);
    else
        m_unshown.append(message);
}

} // namespace Pelk
