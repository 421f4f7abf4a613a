#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Pelk {

class SheetState;

// The in-window preview layer: while the sheet state's quickLookURL holds a file it covers
// its host (the window's centre) with a dimmed fill and a panel, at most 900 by 700 and 40
// from every edge, headed by the file's name and a "Close Quick Look" button. A click on the
// dimmed fill, Escape or Space close it too; closing clears quickLookURL. It takes the
// keyboard focus while shown and gives it back to where it was (else to its host). Escape
// with the focus elsewhere in the host is the file list's (FileListInput), which closes the
// preview before anything else. The preview itself comes with the preview service; until
// then the panel says so.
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
    QPointer<QWidget> m_focusBefore;
};

} // namespace Pelk
