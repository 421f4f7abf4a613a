#pragma once

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace Pelk {

class GetInfoModel;

// The item's extended attributes, one group each (name and size) that opens to show the
// value's preview as plain text. Open groups are remembered by name, so a group stays open
// when the list is read again.
//
// Opening or closing a group changes that group in place: the disclosure button that asked
// is still delivering its click when the change is made, so nothing it belongs to may go
// then. Only a new list from the model builds the groups anew.
class GetInfoMoreInfoSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoMoreInfoSection(QUrl url, GetInfoModel *model, QWidget *parent = nullptr);

    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QString &name, bool open);

    // The disclosure button of an attribute, and its preview while the group is open.
    QToolButton *disclosure(const QString &name) const;
    QLabel *preview(const QString &name) const;
    // An attribute value's size: "1 byte", "512 bytes".
    static QString sizeText(qint64 bytes);

private:
    struct Group
    {
        QWidget *box = nullptr;
        QToolButton *toggle = nullptr;
        QLabel *preview = nullptr; // made when the group first opens
        QString text;
    };

    void rebuild();
    void showGroup(Group &group, bool open);

    QUrl m_url;
    GetInfoModel *m_model;
    QSet<QString> m_expanded;
    QHash<QString, Group> m_groups;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
};

} // namespace Pelk
