#pragma once

#include "FeedbackKind.h"

#include "Tags/Tag.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace Pelk {

class FlowLayout;
class GetInfoModel;

// One tag of the Get Info sheet: a colour dot, the name and a remove button, in a capsule.
class GetInfoTagChip : public QWidget
{
    Q_OBJECT
public:
    GetInfoTagChip(const Tag &tag, std::function<void()> onRemove, QWidget *parent = nullptr);
    const Tag &tag() const { return m_tag; }
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tag m_tag;
    QToolButton *m_remove;
};

// The item's tags as removable chips that wrap, and a row that adds one: the name, a colour
// menu of the eight label colours and "Add".
class GetInfoTagsSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoTagsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    QCoro::Task<> add();
    QCoro::Task<> remove(QString name);

    QLineEdit *nameField() const { return m_pending; }
    QPushButton *addButton() const { return m_add; }
    int pendingColor() const { return m_pendingColor; }
    void setPendingColor(int index);
    QList<GetInfoTagChip *> chips() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void refreshControls();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    QWidget *m_chips;
    FlowLayout *m_flow;
    QWidget *m_empty;
    QLineEdit *m_pending;
    QToolButton *m_colour;
    QPushButton *m_add;
    int m_pendingColor = 0;
};

} // namespace Pelk
