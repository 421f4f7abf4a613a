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
class TagsBrowser : public QObject
{
    Q_OBJECT
public:
    explicit TagsBrowser(std::shared_ptr<TagService> service, QObject *parent = nullptr);
    ~TagsBrowser() override;

    const QList<Tag> &tags() const { return m_tags; }
    bool isLoading() const { return m_loading; }
    QCoro::Task<> refresh();

Q_SIGNALS:
    void tagsChanged();
    void isLoadingChanged();

private:
    void setLoading(bool loading);

    std::shared_ptr<TagService> m_service; // shared with a query still running
    QList<Tag> m_tags;
    bool m_loading = false;
};

} // namespace Pelk
