/*
 * Keeps a label and a line edit as two pages of a stack and swaps them as editing starts and ends.
 * Mouse and key events of both children arrive through one event filter, which is where a rename
 * begins, commits or is dropped. The stored name does not change after construction: the label
 * still shows it after a commit, and the new text goes only to the callback.
 */
#include "EditableNameField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace Pelk {

EditableNameField::EditableNameField(QUrl url, QString currentName, std::function<void(QString)> commit, QWidget *parent)
    : QStackedWidget(parent)
    , m_url(std::move(url))
    , m_currentName(std::move(currentName))
    , m_commit(std::move(commit))
    , m_label(new QLabel(this))
    , m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("getInfo.name"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(m_currentName);
    m_label->setToolTip(QStringLiteral("Click to rename"));
    m_label->setFocusPolicy(Qt::NoFocus); // a click renames; Return belongs to the sheet
    m_label->setAccessibleName(m_currentName);
    m_label->setAccessibleDescription(QStringLiteral("Click to rename"));
    m_label->installEventFilter(this);
    m_field->setObjectName(QStringLiteral("getInfo.name.field"));
    m_field->setAccessibleName(QStringLiteral("Name"));
    m_field->installEventFilter(this);
    addWidget(m_label);
    addWidget(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool EditableNameField::isEditing() const
{
    return currentWidget() == m_field;
}

void EditableNameField::startEditing()
{
    // Filled afresh each time, so a draft dropped with Escape does not come back.
    m_field->setText(m_currentName);
    setCurrentWidget(m_field);
    m_field->setFocus();
    m_field->selectAll();
}

void EditableNameField::stopEditing()
{
    // The page changes before the signal, so a listener already finds isEditing() false.
    setCurrentWidget(m_label);
    Q_EMIT editingEnded();
}

bool EditableNameField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        startEditing();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_field && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Taken here, so that the sheet's default button does not see it.
            const QString draft = m_field->text();
            // The draft is copied first, then editing ends, then the callback runs; nothing of
            // this object is used after it returns.
            stopEditing();
            m_commit(draft);
            return true;
        }
        if (watched == m_field && key->key() == Qt::Key_Escape) {
            stopEditing();
            return true; // the sheet stays open
        }
    }
    if (watched == m_field && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Accepting the override tells Qt that the field wants the key, so a window shortcut
            // on Escape or Return does not swallow it and it comes back as the KeyPress handled
            // above.
            event->accept();
            return false;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

} // namespace Pelk
