#pragma once

#include "FeedbackKind.h"

#include "Platform/DesktopApplications.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace Pelk {

class GetInfoModel;

// The applications registered for the item, the default one preselected; Apply opens the item
// once with the one the user picked. "Change All…" never changes the desktop's default: it
// only says that such a change is made in the desktop's settings.
class GetInfoOpenWithSection : public QWidget
{
    Q_OBJECT
public:
    GetInfoOpenWithSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent = nullptr);

    // Opens the item with the picked application: its desktop entry's command with the item's
    // path as one argument, started without a shell.
    void apply();

    QComboBox *picker() const { return m_picker; }
    QPushButton *applyButton() const { return m_apply; }
    void select(int index);

private:
    void rebuild();

    QUrl m_url;
    GetInfoModel *m_model;
    FeedbackCallback m_onFeedback;
    std::optional<DesktopApplication> m_selected;
    QComboBox *m_picker;
    QLabel *m_none;
    QCheckBox *m_changeAll;
    QPushButton *m_apply;
};

} // namespace Pelk
