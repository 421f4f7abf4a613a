#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Pelk {

class SheetState;

// The in-window preview layer: while the sheet state's quickLookURL holds a file it covers
// its host (the window's centre) with a dimmed fill and a panel, at most 900 by 700 and 40
// from every edge, headed by the file's name and a "Close Quick Look" button (also Escape).
// A click on the dimmed fill closes it too; closing clears quickLookURL. The preview itself
// comes with the preview service; until then the panel says so.
class PreviewOverlay : public QWidget
{
    Q_OBJECT
public:
    PreviewOverlay(SheetState &sheets, QWidget *host);

    QUrl url() const { return m_url; }
    QRect panelGeometry() const;
    QPushButton *closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow();
    void close();
    void place();

    SheetState &m_sheets;
    QUrl m_url;
    QWidget *m_panel;
    QLabel *m_title;
    QLabel *m_note;
    QPushButton *m_close;
};

} // namespace Pelk
