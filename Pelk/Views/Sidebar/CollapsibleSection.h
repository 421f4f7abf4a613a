#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Pelk {

class SectionHeaderButton;

// One section of the sidebar: a header (a turning chevron, the title in capitals, the row
// count when the sidebar shows counts, then the section's own buttons at the right end) over
// the section's rows, which show only while the section is open. Whether it is open is kept
// in the user default the section names, read when the section is made and written at each
// toggle. Space, Return or a click on the header toggles it.
class CollapsibleSection : public QWidget
{
    Q_OBJECT
public:
    CollapsibleSection(const QString &storageKey, const QString &title, const QString &expandedKey,
                       bool expandedByDefault, QWidget *parent = nullptr);

    const QString &storageKey() const { return m_storageKey; }
    const QString &title() const { return m_title; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void addTrailing(QWidget *item);
    // The count beside the title; shown while showCount is on.
    void setCount(int count);
    void setShowCount(bool show);
    QString countText() const; // empty while hidden

    QWidget *headerButton() const;
    // "Favorites section, expanded": what assistive technologies read for the header.
    QString accessibleHeaderLabel() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    void refreshHeader();

    QString m_storageKey;
    QString m_title;
    QString m_expandedKey;
    bool m_expanded;
    int m_count = 0;
    bool m_showCount = false;
    SectionHeaderButton *m_header;
    QLabel *m_countLabel;
    QHBoxLayout *m_headerRow;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
};

} // namespace Pelk
