#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace Pelk {

// The inline name filter over the file list: a field whose text filters the rows as it
// changes, a clear button while there is text, and a hide button. Opening it puts the
// keyboard focus in the field. Escape is the file list's (FileListInput): it closes the bar
// when nothing above it is open.
class FileSearchInlineBar : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool expanded READ isExpanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    explicit FileSearchInlineBar(QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString query() const;
    void setQuery(const QString &query);
    // Empties the query, hides the bar and gives up the focus, in that order.
    void collapse();

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *hideButton() const { return m_hide; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void queryChanged(const QString &query);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void animateTo(bool shown);
    void refreshSymbols();

    bool m_expanded = false;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QToolButton *m_hide;
    class FilterSymbolView *m_symbol;
    QVariantAnimation *m_animation;
    QGraphicsOpacityEffect *m_fade;
};

} // namespace Pelk
