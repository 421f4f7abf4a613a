#pragma once

#include <QAbstractButton>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace Pelk {

class AppState;
class FolderSummaryCache;
class PreferencesStore;
class QueueViewModel;
class SheetState;
class TabState;

// The queue group's button: a dot (green while the completion pulse lasts, the accent colour
// while jobs are active, else gray), the label and, while jobs are active, a progress track.
class QueueWidgetButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QueueWidgetButton(QueueViewModel &vm, QWidget *parent = nullptr);
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QueueViewModel &m_vm;
};

// The thin status bar along the bottom of the window: on the left a summary of the active
// folder or of the selection, in the middle the transfer queue's state (a click opens the
// queue panel), on the right the hidden-files badge. A folder is summed from what its tab's
// list lists (TabState::listedRows), local or remote alike; a selection from a cache that
// reads off the main thread. Drawing never lists a folder.
class QueueStrip : public QWidget
{
    Q_OBJECT
public:
    // How long a folder's figures stand while the next folder's rows are being listed.
    static constexpr int listingGraceMs = 250;

    QueueStrip(AppState &app, SheetState &sheets, QueueViewModel &vm, PreferencesStore &preferences, QWidget *parent = nullptr);
    ~QueueStrip() override;

    QString paneText() const;
    bool showsSelection() const;
    QString queueLabel() const;
    QString hiddenBadgeText() const;
    bool isPauseButtonShown() const;
    // Whether the button in the pause button's place is its resume variant ("Resume all
    // transfers"): while jobs brought back from the queue's file wait and nothing runs.
    bool pauseButtonResumes() const { return m_pauseResumes; }
    QueueWidgetButton *queueButton() const { return m_queueButton; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *hiddenBadge() const { return m_hidden; }
    FolderSummaryCache *summaries() const { return m_summaries; }
    // The queue group's context menu, made afresh (the caller owns it).
    QMenu *makeContextMenu(QWidget *parent);

    // Opens or closes the queue panel.
    void togglePanel();
    // A short message beside the queue's state ("1 item skipped: big.bin exists"), shown for
    // noticeMilliseconds; an empty text takes it away. Otherwise the place says, for as long as
    // they wait, how many jobs the end of the last process interrupted.
    static constexpr int noticeMilliseconds = 8000;
    void showNotice(const QString &text);
    QString notice() const;

Q_SIGNALS:
    // The texts changed (a summary arrived, the queue moved, the selection changed).
    void refreshed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makePanePiece();
    QWidget *makeQueueGroup();
    void followActiveTab();
    void scheduleRefresh();
    void refresh();
    QString folderText(const TabState *tab, bool folderShown);
    void toggleHidden();
    void showHiddenKey();
    void showQueueButtons();
    void showCurrentNotice();

    AppState &m_app;
    SheetState &m_sheets;
    QueueViewModel &m_vm;
    PreferencesStore &m_preferences;
    FolderSummaryCache *m_summaries;
    QLabel *m_paneSymbol = nullptr;
    QLabel *m_paneText = nullptr;
    QString m_paneFullText;
    bool m_showsSelection = false;
    QueueWidgetButton *m_queueButton = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_hidden = nullptr;
    QLabel *m_notice = nullptr;
    QString m_timedNotice;
    QTimer m_noticeTimer;
    bool m_pauseResumes = false;
    QList<QMetaObject::Connection> m_tabConnections;
    bool m_refreshScheduled = false;
    QTimer m_listingGrace;
    QUrl m_awaitedFolder; // the folder whose rows the strip waits for
};

} // namespace Pelk
