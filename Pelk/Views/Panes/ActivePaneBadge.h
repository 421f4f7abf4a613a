#pragma once

#include <QWidget>

namespace Pelk {

// The small "ACTIVE" capsule the active pane shows in its top-leading corner while the window
// has more than one pane: an accent dot and the word, on a faint accent capsule. Takes no
// clicks and is not announced (the pane's own label says it is active).
class ActivePaneBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ActivePaneBadge(QWidget *parent = nullptr);

    static QString text() { return QStringLiteral("ACTIVE"); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
};

// The 2-pixel accent line along the top edge of the active pane.
class ActivePaneLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int thickness = 2;
    explicit ActivePaneLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Pelk
