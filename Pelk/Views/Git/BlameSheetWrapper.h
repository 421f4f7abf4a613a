#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace Pelk {

class BlameView;
class SheetHost;

// The blame sheet as the window presents it for `blameURL`: it first finds the repository
// around the file (asking from the file's folder), then shows BlameView for the file and that
// repository; outside a repository it says so, with a "Done" button.
class BlameSheetWrapper : public QDialog
{
    Q_OBJECT
public:
    explicit BlameSheetWrapper(const QUrl &url, QWidget *parent = nullptr);
    ~BlameSheetWrapper() override;

    static void install(SheetHost &host);

    const QUrl &url() const { return m_url; }
    const std::optional<QUrl> &repoRoot() const { return m_repoRoot; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<> lookUpRepository();

    BlameView *blameView() const { return m_view; }
    QLabel *errorLabel() const { return m_errorText; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    // The lookup ended: the blame view or the error shows.
    void repositoryFound();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void growTo(const QSize &size);

    QUrl m_url;
    std::optional<QUrl> m_repoRoot;
    std::optional<QString> m_error;
    bool m_started = false;

    QStackedWidget *m_pages;
    QLabel *m_errorText = nullptr;
    QPushButton *m_done = nullptr;
    BlameView *m_view = nullptr;
};

} // namespace Pelk
