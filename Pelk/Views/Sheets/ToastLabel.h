#pragma once

#include <QLabel>
#include <QSizeF>

class QTextLayout;

namespace Pelk {

// The window's message toast, sized to its whole text. Lines break between words, and inside
// a word only where one word is wider than the toast may be (an archive's or a member's long
// name, a path): a plain word-wrapped label would cut such a word at its edge.
class ToastLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ToastLabel(QWidget *parent);

    // Takes text and the size its lines need, at most widest wide (margins included).
    void setMessage(const QString &text, int widest);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays text out in lines of at most width; gives the widest line's width and their height.
    QSizeF layOut(QTextLayout &layout, qreal width) const;
};

} // namespace Pelk
