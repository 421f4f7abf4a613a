#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Pelk {

// What the stores tell the user of their own accord: a store's file that could not be read and
// was set aside, settings that could not be saved. A store posts from whatever thread it works
// on; every main window shows each notice in its banner, where it says what failed, and a
// notice posted before any window was there to show it is shown by the first one that comes.
// Owned by PlatformServices, which makes it on the main thread.
class StoreNotices : public QObject
{
    Q_OBJECT
public:
    // The current services' notices; none while there are no services.
    static StoreNotices *current();
    // From any thread; nothing is kept while there are no services.
    static void post(const QString &message);

    // "“transfer_queue.json” (9.4 MB) couldn’t be read, so it was set aside as “/…/transfer_queue.json.bad”."
    static QString setAsideMessage(const QString &path, qint64 bytes, const QString &keptAs);

    // The notices posted while no window showed them, oldest first; taken by the caller (a
    // window as it is made).
    QStringList takeUnshown();

Q_SIGNALS:
    // On the main thread, once per notice, while some window listens.
    void posted(const QString &message);

private:
    void deliver(const QString &message);

    QStringList m_unshown;
};

} // namespace Pelk
