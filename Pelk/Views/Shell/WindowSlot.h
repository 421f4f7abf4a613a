#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace Pelk {

// A named place in the main window's layout that holds one view (the sidebar, the queue strip,
// the inspector, the terminal's parts), so the view's owner can drop it in without the window
// knowing it. Until then it holds what it was made with, if anything.
class WindowSlot : public QWidget
{
    Q_OBJECT
public:
    WindowSlot(const QString &name, QWidget *view, QWidget *parent = nullptr)
        : QWidget(parent), m_layout(new QVBoxLayout(this))
    {
        setObjectName(name);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        setContent(view);
    }

    QWidget *content() const { return m_content; }
    // Replaces what the slot shows; the slot owns the view from now on.
    void setContent(QWidget *view)
    {
        if (m_content) {
            // Out of the layout at once, so the slot's size is the new view's.
            m_layout->removeWidget(m_content);
            m_content->hide();
            m_content->deleteLater();
        }
        m_content = view;
        if (view)
            m_layout->addWidget(view);
    }

private:
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
};

} // namespace Pelk
