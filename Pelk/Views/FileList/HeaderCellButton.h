#pragma once

#include "FileListSort.h"

#include <QAbstractButton>

namespace Pelk {

// One title of the column header: the key's title, semibold with the direction's chevron
// when it is the active sort column, with a rounded hover background.
class HeaderCellButton : public QAbstractButton
{
    Q_OBJECT
public:
    HeaderCellButton(FileListSortKey key, Qt::Alignment alignment, QWidget *parent = nullptr);

    FileListSortKey key() const { return m_key; }
    void setState(bool active, FileListSortDirection direction);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    FileListSortKey m_key;
    Qt::Alignment m_alignment;
    bool m_active = false;
    FileListSortDirection m_direction = FileListSortDirection::ascending;
    bool m_hovering = false;
};

} // namespace Pelk
