#pragma once

#include "Views/DesignSystem/PelkSymbol.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace Pelk {

// The placeholder a file list shows when it has no row to show: why, in a symbol, a title
// and a line of help, centred in the space it is given, and, when the list passes one, a
// button.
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
    QString titleText() const { return m_reason.title(); }
    QString subtitleText() const { return m_reason.subtitle(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Layout
    {
        QRectF symbol; // empty when the pane is too short for it
        QRectF title;
        QRectF subtitle;
        QRect button;
        QString subtitleText; // the help, or as many of its lines as fit
        bool fits = true;
    };
    Layout layoutFor(const QRect &area) const;
    Layout layoutFor(const QRect &area, int margin, bool withSymbol) const;
    static QString firstLines(const QString &text, const QFont &font, qreal width, int lines);
    void refresh();

    Reason m_reason;
    QString m_actionTitle;
    std::function<void()> m_action;
    QPushButton *m_button;
};

} // namespace Pelk
