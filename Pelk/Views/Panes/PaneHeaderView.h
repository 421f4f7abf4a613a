#pragma once

#include <QAbstractButton>
#include <QWidget>

class QToolButton;

namespace Pelk {

class AppState;
class PaneState;

// The name of the folder of a pane's active tab, as a flat button: a folder symbol, the name
// truncated in the middle (primary colour when the pane is active) and, for a pinned pane, a
// small accent pin.
class PaneFolderButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PaneFolderButton(QWidget *parent = nullptr);
    void setState(const QString &folderName, bool active, bool pinned);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    bool m_active = false;
    bool m_pinned = false;
};

// The thin strip of a pane that tells whether it is active and which folder it shows, opens a
// folder chooser for it, pins and closes it, and starts a pane drag (the two panes change
// places where it is dropped). While another pane is dragged over it, the pane view marks it
// with an accent frame (setDropHovered).
class PaneHeaderView : public QWidget
{
    Q_OBJECT
public:
    PaneHeaderView(PaneState *pane, AppState *app, QWidget *parent = nullptr);

    PaneFolderButton *folderButton() const { return m_folder; }
    QToolButton *pinButton() const { return m_pin; }
    QToolButton *closeButton() const { return m_close; }
    bool isDropHovered() const { return m_dropHovered; }
    void setDropHovered(bool hovered);

    // The last path component of the active tab's location, else its whole path.
    QString folderName() const;
    // "Can't close the last pane", "Unpin to close this pane" or "Close pane".
    QString closeHelpText() const;
    // A folder was chosen for the pane: its active tab goes there and the folders are stored.
    void chooseFolder(const QUrl &folder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    void followActiveTab();
    void openChooser();
    void startDrag();
    bool isActive() const;

    PaneState *m_pane;
    AppState *m_app;
    QWidget *m_dot;
    PaneFolderButton *m_folder;
    QToolButton *m_pin;
    QToolButton *m_close;
    QMetaObject::Connection m_tabConnection;
    bool m_dropHovered = false;
    bool m_pressed = false;
    QPoint m_pressPosition;
};

} // namespace Pelk
