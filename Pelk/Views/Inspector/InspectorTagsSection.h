#pragma once

#include "InspectorPlate.h"
#include "InspectorSection.h"

#include "Tags/Tag.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

namespace Pelk {

class FlowLayout;
class InspectorEmptyState;
class TagService;

// One tag as a chip: its colour dot, its name as written, and a close mark that removes it.
class TagChip : public InspectorPlate
{
    Q_OBJECT
public:
    TagChip(const Tag &tag, std::function<void()> onRemove, QWidget *parent = nullptr);

    const Tag &tag() const { return m_tag; }
    QToolButton *removeButton() const { return m_remove; }
    QLabel *nameLabel() const { return m_name; }
    // Wraps the name onto as many lines as it needs so that the chip is at most width wide.
    void fitWidth(int width);

private:
    Tag m_tag;
    QLabel *m_name;
    QToolButton *m_remove;
};

// The item's colour tags as wrapping chips, and a row that adds one: a name field, a colour
// menu of the eight label colours and "Add". Reads go through the tag service, writes through
// TagWrites (so the sidebar's Tags sections follow them); after each change the chips are read
// again from the item, so they show what it holds. A failure shows no message: the reread
// shows the item's real tags.
class InspectorTagsSection : public InspectorSection
{
    Q_OBJECT
public:
    explicit InspectorTagsSection(std::shared_ptr<TagService> service, QWidget *parent = nullptr);

    const QList<Tag> &tags() const { return m_tags; }
    int pendingColor() const { return m_pendingColor; }
    void setPendingColor(int index);
    QList<TagChip *> chips() const;
    QLineEdit *nameField() const { return m_pending; }
    QToolButton *colorButton() const { return m_colour; }
    QToolButton *addButton() const { return m_add; }
    InspectorEmptyState *emptyState() const { return m_empty; }

    // Adds the typed name with the chosen colour, empties the field and reads the tags again.
    QCoro::Task<> addCurrent();
    QCoro::Task<> remove(QString name);

protected:
    QCoro::Task<> load(Load load) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void refreshControls();
    // Reads the tags again when the section still shows item.
    QCoro::Task<> reloadIfShowing(QUrl item);

    std::shared_ptr<TagService> m_service;
    QList<Tag> m_tags;
    int m_pendingColor = 0;
    InspectorEmptyState *m_empty;
    QWidget *m_chips;
    FlowLayout *m_flow;
    QLineEdit *m_pending;
    QToolButton *m_colour;
    QToolButton *m_add;
};

} // namespace Pelk
