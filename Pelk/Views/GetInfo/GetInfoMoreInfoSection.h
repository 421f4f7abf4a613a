#pragma once

#include <QSet>
#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace Pelk {

class GetInfoModel;

// The item's extended attributes, one group each (name and size) that opens to show the
// value's preview as plain text. Open groups are remembered by name, so a group stays open
// when the list is read again.
class GetInfoMoreInfoSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoMoreInfoSection(QUrl url, GetInfoModel *model, QWidget *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QString &name, bool open);

private:
    void rebuild();

    QUrl m_url;
    GetInfoModel *m_model;
    QSet<QString> m_expanded;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};

} // namespace Pelk
