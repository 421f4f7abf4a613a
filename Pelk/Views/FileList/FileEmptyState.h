#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Pelk {

// The placeholder a file list shows when it has no row to show: why, in a symbol, a title
// and a line of help, and, when the list passes one, a button.
class FileEmptyState : public QWidget
{
    Q_OBJECT
public:
    struct Reason
    {
        enum class Kind { filterHidEverything, permissionNeeded, folderEmpty };
        Kind kind = Kind::folderEmpty;
        QString payload; // the filter query, or the folder's name

        static Reason filterHidEverything(const QString &query) { return {Kind::filterHidEverything, query}; }
        static Reason permissionNeeded(const QString &folder) { return {Kind::permissionNeeded, folder}; }
        static Reason folderEmpty() { return {Kind::folderEmpty, {}}; }

        PelkSymbol::Name symbol() const;
        QString title() const;
        QString subtitle() const;
    };

    explicit FileEmptyState(const Reason &reason = Reason::folderEmpty(), QWidget *parent = nullptr);

    const Reason &reason() const { return m_reason; }
    void setReason(const Reason &reason);
    // The button shows only when both a title and an action are given.
    void setAction(const QString &title, std::function<void()> action);
    QPushButton *actionButton() const { return m_button; }
    QString titleText() const;
    QString subtitleText() const;

private:
    void refresh();

    Reason m_reason;
    QString m_actionTitle;
    std::function<void()> m_action;
    class EmptyStateSymbol *m_symbol;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_button;
};

} // namespace Pelk
