#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;

namespace Pelk {

// The banner under the diff sheet's header that shows an AI summary request: "Asking …" while
// it runs (the pieces received so far are not shown), then the summary, or the failure. It
// takes no room when there is nothing to show. Texts are shown as plain text.
class AISummaryBanner : public QWidget
{
    Q_OBJECT
public:
    enum class State { hidden, loading, summary, error };

    explicit AISummaryBanner(QWidget *parent = nullptr);

    // The first case that applies: loading, a summary, an error, nothing.
    void present(bool loading, const std::optional<QString> &summary, const std::optional<QString> &error,
              const QString &providerName);
    State state() const { return m_state; }
    QString shownText() const;
    QPushButton *dismissSummaryButton() const { return m_dismissSummary; }
    QPushButton *dismissErrorButton() const { return m_dismissError; }

Q_SIGNALS:
    void summaryDismissed();
    void errorDismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    State m_state = State::hidden;
    QStackedLayout *m_pages;
    QLabel *m_asking;
    QLabel *m_summary;
    QLabel *m_error;
    QPushButton *m_dismissSummary;
    QPushButton *m_dismissError;
};

} // namespace Pelk
