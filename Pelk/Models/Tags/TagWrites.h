#pragma once

#include "Tags/Tag.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace Pelk {

class TagService;

// The one way the application gives an item a tag or takes one away (the context menu's
// colours, also on a whole selection; Get Info; the inspector). Each write is told once it is
// on the item, so what shows the tags in use (the sidebar's Tags section) follows at once.
// Writes of all callers go through one tag service, one after another. Main thread.
class TagWrites : public QObject
{
    Q_OBJECT
public:
    // The application's, made on first use.
    static TagWrites &shared();

    explicit TagWrites(QObject *parent = nullptr);
    ~TagWrites() override;

    // Adds the tag to the item, or gives the item's tag of that name this colour. A failure
    // throws the tag service's error, and nothing is told.
    QCoro::Task<> add(Tag tag, QUrl item);
    // Removes every tag of exactly that name from the item; throws as add() does.
    QCoro::Task<> remove(QString name, QUrl item);

Q_SIGNALS:
    // An item carries the tag now.
    void tagGiven(const Pelk::Tag &tag);
    // An item carries no tag of that name any more; others may still.
    void tagTaken(const QString &name);

private:
    std::shared_ptr<TagService> m_service; // shared with a write still under way
};

} // namespace Pelk
