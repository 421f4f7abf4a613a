#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace Pelk {

class ActiveTabTracker;
class AppState;
class InspectorGitSection;
class InspectorHeaderView;
class InspectorMetadataSection;
class InspectorPermissionsSection;
class InspectorPreviewSection;
class InspectorSection;
class InspectorTagsSection;
class MainWindow;

// The inspector column beside the panes: a title bar with the selection count, then, in a
// scroll area, the header and five sections (metadata, tags, permissions, git, preview), all
// describing one item: the first of the window's selection in the set's own order, or, with
// nothing selected, the active tab's folder. It follows the window's selection, active pane
// and tab and their folders; each section loads its own data when the item changes. Made anew
// each time the column is shown: hidden, it is gone.
class InspectorView : public QWidget
{
    Q_OBJECT
public:
    explicit InspectorView(AppState *app, QWidget *parent = nullptr);
    ~InspectorView() override;

    // Makes the window's work area show a new column each time the window model shows it.
    static void install(MainWindow &window);

    QUrl primaryURL() const;
    QString countText() const;

    InspectorHeaderView *header() const { return m_header; }
    InspectorMetadataSection *metadata() const { return m_metadata; }
    InspectorTagsSection *tags() const { return m_tags; }
    InspectorPermissionsSection *permissions() const { return m_permissions; }
    InspectorGitSection *git() const { return m_git; }
    InspectorPreviewSection *preview() const { return m_preview; }
    QList<InspectorSection *> sections() const;
    // Loads started and not ended in every section, superseded ones included.
    int runningLoads() const;

Q_SIGNALS:
    // The column moved to another item.
    void itemChanged(const QUrl &url);

private:
    void follow();
    void orderTabStops();
    QWidget *makeTitleBar();
    QWidget *makeContent();

    AppState *m_app;
    ActiveTabTracker *m_tracker;
    QLabel *m_count = nullptr;
    QScrollArea *m_scroll = nullptr;
    InspectorHeaderView *m_header = nullptr;
    InspectorMetadataSection *m_metadata = nullptr;
    InspectorTagsSection *m_tags = nullptr;
    InspectorPermissionsSection *m_permissions = nullptr;
    InspectorGitSection *m_git = nullptr;
    InspectorPreviewSection *m_preview = nullptr;
    QUrl m_shown;
};

} // namespace Pelk
