#pragma once

#include "Models/Navigation/LocationScope.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace Pelk {

class ActionRegistry;
class PathBreadcrumbView;

// The address bar: the active tab's folder as breadcrumb chips or as an editable path. What the
// user submits is turned into a URL and handed to the host (submitted); the bar never changes a
// tab itself. The host gives it the path text and the tab's location (which decides whether
// paths are local or on the tab's connection) and keeps them in step with the tab.
//
// States: breadcrumb (chips, pencil button), editing (focused field, checkmark button) and text
// (the field always shown, "addressBar.alwaysText" true, kept across launches).
class AddressBarView : public QWidget
{
    Q_OBJECT
public:
    explicit AddressBarView(QWidget *parent = nullptr);

    static QString alwaysTextKey(); // "addressBar.alwaysText"

    const QString &path() const { return m_path; }
    void setPath(const QString &path);
    void setLocation(const QUrl &location);
    const LocationScope &scope() const { return m_scope; }
    // Present: breadcrumb chip menus offer "Open in New Tab" (the window toolbar passes none).
    void setOpenInNewTab(std::function<void(const QUrl &)> action);

    bool alwaysText() const { return m_alwaysText; }
    bool isEditing() const { return m_editing; }
    QString editBuffer() const;
    // The folder the breadcrumb shows for the path.
    QUrl currentURL() const { return m_scope.currentURL(m_path); }

    void beginEdit();
    void toggleMode();
    void submit();
    // Lets the window's "Open Address Bar" command start an edit here.
    void bindCommand(ActionRegistry &registry);

    QLineEdit *field() const { return m_field; }
    PathBreadcrumbView *breadcrumb() const { return m_breadcrumb; }
    QToolButton *modeButton() const { return m_modeButton; }
    QToolButton *editButton() const { return m_editButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The bar wrote the submitted text into its path.
    void pathEdited(const QString &path);
    // Go to this URL (a submitted text, a chip, a hidden level or a project root).
    void submitted(const QUrl &url);
    // The field gave up the keyboard (Return or Escape ended the edit).
    void editingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setAlwaysText(bool alwaysText);
    void setEditing(bool editing);
    void endEditing();
    void showCurrentForm();
    void refreshButtons();
    void refreshBreadcrumb();
    void fadeIn(QWidget *widget);

    QString m_path;
    LocationScope m_scope;
    bool m_alwaysText = false;
    bool m_editing = false;
    QWidget *m_leading;
    QStackedLayout *m_stack;
    PathBreadcrumbView *m_breadcrumb;
    QLineEdit *m_field;
    QToolButton *m_modeButton;
    QToolButton *m_editButton;
    QWidget *m_editSpacer;
};

} // namespace Pelk
