#pragma once

#include "Tags/Tag.h"
#include "Tags/TagService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

namespace Pelk {

// The tags the metadata index knows, as last read: empty and not loading until the first
// refresh; a refresh that fails keeps the list it had. One per sidebar (main thread).
//
// A search that ran out of time before it had looked everywhere is not taken for the whole
// answer: isComplete() is false, the tags found so far are shown, and goOn() searches on from
// where it stopped, adding what it finds.
class TagsBrowser : public QObject
{
    Q_OBJECT
public:
    explicit TagsBrowser(std::shared_ptr<TagService> service, QObject *parent = nullptr);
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

    std::shared_ptr<TagService> m_service; // shared with a query still running
    QList<Tag> m_tags;
    bool m_loading = false;
    bool m_complete = true;
    std::shared_ptr<const MetadataResume> m_resume;
};

} // namespace Pelk
