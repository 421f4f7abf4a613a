#pragma once

#include "Tags/Tag.h"
#include "Tags/TagService.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>

namespace Pelk {

class TagWrites;

// The tags the items on disk carry, as last read (TagService::knownTags): empty and not
// loading until the first refresh; a refresh that fails keeps the list it had. One per
// sidebar (main thread).
//
// A search that ran out of time before it had looked everywhere is not taken for the whole
// answer: isComplete() is false, the tags found so far are shown, and goOn() searches on from
// where it stopped, adding what it finds.
//
// What the application itself writes is followed at once (TagWrites): a tag given to an item
// is listed (in the colour just given), and a tag taken from an item goes once no other item
// on disk is found carrying it (a search cut short by its time keeps it). Tags that other
// programs change are read at the next refresh, as they always were.
class TagsBrowser : public QObject
{
    Q_OBJECT
public:
    TagsBrowser(std::shared_ptr<TagService> service, TagWrites &writes, QObject *parent = nullptr);
    ~TagsBrowser() override;

    const QList<Tag> &tags() const { return m_tags; }
    bool isLoading() const { return m_loading; }
    bool isComplete() const { return m_complete; }
    bool canGoOn() const { return !m_complete && m_resume != nullptr; }
    QCoro::Task<> refresh();
    QCoro::Task<> goOn();

Q_SIGNALS:
    void tagsChanged();
    void isLoadingChanged();
    void isCompleteChanged();

private:
    QCoro::Task<> search(bool fromWhereItStopped);
    void setLoading(bool loading);
    void setTags(QList<Tag> tags);
    void noteGiven(const Tag &tag);
    QCoro::Task<> noteTaken(QString name);

    std::shared_ptr<TagService> m_service; // shared with a query still running
    QList<Tag> m_tags;
    bool m_loading = false;
    bool m_complete = true;
    std::shared_ptr<const MetadataResume> m_resume;
    // What the application wrote while a search ran, which its answer may predate.
    QList<Tag> m_givenDuringSearch;
    QSet<QString> m_goneDuringSearch;
    // When each name was last given, in writes told: a check of a taken tag that a later gift
    // overtook proves nothing.
    quint64 m_writesTold = 0;
    QHash<QString, quint64> m_lastGiven;
};

} // namespace Pelk
