#pragma once

#include "FeedbackKind.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Pelk {

class EditableNameField;
class FeedbackBadge;
class GetInfoModel;
class SheetHost;

// Everything about one item: a header with its icon and editable name, the sections, and a
// footer with "Done". The sheet owns one model for its life and loads it when shown; every
// section reports through present(), which shows the transient badge.
class GetInfoSheet : public QDialog
{
    Q_OBJECT
public:
    explicit GetInfoSheet(QUrl url, QWidget *parent = nullptr);

    // The window's sheet for getInfoURL.
    static void install(SheetHost &host);

    void present(const FeedbackKind &kind);
    // Trims the name, checks it with the file-name validator and moves the item to it without
    // replacing anything; success closes the sheet 0.6 s later, a failure shows its sentence.
    QCoro::Task<> rename(QString name);

    GetInfoModel *model() const { return m_model; }
    const QUrl &url() const { return m_url; }
    std::optional<FeedbackKind> feedback() const { return m_feedback; }
    EditableNameField *nameField() const { return m_name; }
    QPushButton *doneButton() const { return m_done; }
    QString footerText() const;
    // The sections shown now, by object name, in order.
    QStringList sectionNames() const;
    // A feedback callback that outlives the sheet safely.
    FeedbackCallback feedbackCallback();

    static constexpr int badgeMilliseconds = 1800;
    static constexpr int closeAfterRenameMilliseconds = 600;

    // The controls Tab visits, in the order it visits them: the header's, then the sections'
    // top to bottom and left to right as they stand now, then the footer's.
    QList<QWidget *> tabStops() const;

protected:
    // Tab follows what the sheet shows, also through controls the sections make when their
    // data arrives (attributes, tags), which would otherwise come last.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot
    {
        QWidget *holder = nullptr;
        QWidget *section = nullptr;
        std::function<bool()> shown;
        std::function<QWidget *(QWidget *)> make;
    };
    QWidget *header();
    QWidget *footer();
    void addSection(QVBoxLayout *column, std::function<bool()> shown, std::function<QWidget *(QWidget *)> make);
    void updateSections();
    void refreshHeader();
    void placeBadge();
    void copyPath();

    QUrl m_url;
    GetInfoModel *m_model;
    std::optional<FeedbackKind> m_feedback;
    bool m_loadStarted = false;
    QLabel *m_icon = nullptr;
    EditableNameField *m_name = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_size = nullptr;
    QWidget *m_progress = nullptr;
    QLabel *m_refreshing = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_headerBand = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_footerBand = nullptr;
    FeedbackBadge *m_badge;
    QList<Slot> m_slots;
};

} // namespace Pelk
