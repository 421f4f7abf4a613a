#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QAbstractButton;

namespace Pelk {

class PreviewPanel;
class SheetState;

// The in-window preview layer: while the sheet state's quickLookURL holds a file it covers
// its host (the window's centre) with a dimmed fill and the preview panel, at most 900 by 700
// and 40 from every edge, whose close button (and Escape) clears quickLookURL. A click on the
// dimmed fill and Space close it too. It takes the keyboard focus while shown (the panel
// passes it to the preview, so the keys scroll it) and gives it back to where it was (else to
// its host). Escape with the focus elsewhere in the host is the file list's (FileListInput),
// which closes the preview before anything else.
class PreviewOverlay : public QWidget
{
    Q_OBJECT
public:
    PreviewOverlay(SheetState &sheets, QWidget *host);

    QUrl url() const { return m_url; }
    QRect panelGeometry() const;
    PreviewPanel *panel() const { return m_panel; }
    QAbstractButton *closeButton() const;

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
    PreviewPanel *m_panel;
    QPointer<QWidget> m_focusBefore;
};

} // namespace Pelk
