#pragma once

#include <QListView>
#include <QPointer>

namespace Pelk {

// The diff's lines in one column, with room after the last row for one widget of its own (the
// "Load remaining" button) that scrolls with the rows: it is reached by scrolling to the end,
// and never covers a line.
class DiffLinesList : public QListView
{
    Q_OBJECT
public:
    explicit DiffLinesList(QWidget *parent = nullptr);

    // The widget after the last row while it is a child of the viewport (setTrailing makes it
    // one) and shown; its owner calls placeTrailing() after showing or moving it.
    void setTrailing(QWidget *widget);
    void placeTrailing();

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool trailingShown() const;
    int rowsBottom() const; // in content coordinates

    QPointer<QWidget> m_trailing;
};

} // namespace Pelk
