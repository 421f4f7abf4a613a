#include "FileListInput.h"

#include "FileListController.h"
#include "FileRowInput.h"

#include "Views/Commands/ActionRegistry.h"
#include "Views/Commands/TextFieldKeys.h"
#include "Models/AppState/SheetState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Pelk {

FileListInput::FileListInput(FileListController *controller, QWidget *list)
    : QObject(list)
    , m_controller(controller)
    , m_list(list)
{
    list->installEventFilter(this);
}

void FileListInput::attach(QAbstractItemView *view, const Rules &rules)
{
    new FileRowInput(view, this, rules); // a child of the view: it goes with it
}

bool FileListInput::canEscape() const
{
    return m_controller->isRenaming() || !m_controller->sheets().quickLookURL().isEmpty()
           || m_controller->isFilterExpanded();
}

// The one decision of what Escape closes: the inline rename, else the preview over the list,
// else the filter bar (which empties the filter too).
bool FileListInput::escape()
{
    if (m_controller->isRenaming()) {
        m_controller->cancelRename();
        return true;
    }
    if (!m_controller->sheets().quickLookURL().isEmpty()) {
        m_controller->sheets().setQuickLookURL(QUrl());
        return true;
    }
    if (m_controller->isFilterExpanded()) {
        m_controller->setFilterExpanded(false);
        return true;
    }
    return false;
}

FileListInput::ListKey FileListInput::listKey(const QKeyEvent *event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (ActionRegistry::isBound(m_list, CommandID::search, event))
        return ListKey::filter;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return ListKey::escape;
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && modifiers == Qt::NoModifier)
        return ListKey::rows;
    return ListKey::none;
}

// Key events that no widget inside the list took come up to the list itself. Claiming them at
// ShortcutOverride keeps them from the window's shortcuts; the key press that follows goes to
// the focused widget first (the rename field keeps its own Escape) and then comes up here.
bool FileListInput::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const ListKey which = listKey(key);
    if (which == ListKey::none || (which == ListKey::escape && !canEscape()))
        return false;
    // A command's key typed in a text field (the filter's own) is the field's, even when the
    // field does nothing with it.
    if (which == ListKey::filter && TextFieldKeys::isTextField(QApplication::focusWidget()))
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        if (which == ListKey::rows)
            return false; // only what the focused widget leaves comes here
        key->accept();
        return true;
    }
    if (which == ListKey::filter)
        m_controller->toggleFilter();
    else if (which == ListKey::escape)
        escape();
    else
        Q_EMIT rowsFocusRequested();
    key->accept();
    return true;
}

} // namespace Pelk
