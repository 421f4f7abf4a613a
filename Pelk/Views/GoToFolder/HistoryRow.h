#pragma once

#include <QAbstractButton>

namespace Pelk {

// One recent entry of the Go to Folder sheet: a clock symbol and the entry as typed, shortened
// in the middle when long; highlighted while the pointer is over it.
class HistoryRow : public QAbstractButton
{
    Q_OBJECT
public:
    HistoryRow(const QString &entry, int position, QWidget *parent = nullptr);

    int position() const { return m_position; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_position;
    bool m_highlighted = false;
};

} // namespace Pelk
