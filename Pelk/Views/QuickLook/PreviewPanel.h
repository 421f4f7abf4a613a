#pragma once

#include "Previews/PreviewKind.h"

#include "Platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace Pelk {

class EmptyStateView;
class PreviewKindRenderer;

// The typed preview of one file: a header (eye symbol, the file's name on one line and, when
// the host gives a close action, a "Close Quick Look" button that Escape presses too), a
// divider, and the content: a progress indicator while the preview is made, the rendered
// preview (PreviewKindRenderer), or "Couldn't preview" with the reason (for a file of a remote
// connection, remoteFileText(), at once: the preview service reads local files only).
//
// A load starts when the panel comes on screen or its URL changes while it is shown; it asks
// the preview service (limit PreviewService::defaultMaxBytes) and races it against a time limit
// of 5 s. Only the newest load publishes: a load that is superseded, timed out or ended by the
// panel leaving the screen fires its token (the service stops that generation) and its result,
// whenever it comes, is dropped. Leaving the screen also clears the state, so the panel shown
// again starts afresh. The overlay of the file list and the columns view's preview column host
// it; the columns view gives no close action, and then Escape is not the panel's.
class PreviewPanel : public QWidget
{
    Q_OBJECT
public:
    // What makes a preview: PreviewService::shared().generate unless a test says otherwise.
    using Generator = std::function<QFuture<PreviewKind>(const QUrl &url, qint64 maxBytes, const CancellationToken &token)>;

    static constexpr std::chrono::milliseconds defaultTimeLimit{5000};

    explicit PreviewPanel(const QUrl &url = {}, std::function<void()> onClose = {}, QWidget *parent = nullptr);
    ~PreviewPanel() override;

    // Another file: a running load is abandoned and, while shown, a new one starts at once.
    void setURL(const QUrl &url);
    const QUrl &url() const { return m_url; }

    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    void setGenerator(Generator generator) { m_generator = std::move(generator); }
    // The panel draws its corners round (the overlay's card).
    void setCornerRadius(qreal radius);
    // Why a file of a remote connection shows no preview: only files on this computer are read.
    static QString remoteFileText();

    // The state, as shown.
    bool isLoading() const { return m_loading; }
    const std::optional<PreviewKind> &kind() const { return m_kind; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    QString title() const;
    QAbstractButton *closeButton() const { return m_close; }
    PreviewKindRenderer *renderer() const { return m_renderer; }
    EmptyStateView *errorView() const { return m_error; }
    bool showsProgress() const;

Q_SIGNALS:
    // The content changed: progress, a preview or an error.
    void contentChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void load();
    void abandon();
    QCoro::Task<> await(quint64 generation, QFuture<PreviewKind> generating);
    void publish(quint64 generation, std::optional<PreviewKind> kind, std::optional<QString> error);
    void timedOut(quint64 generation);
    void showContent();
    void dropRenderer();
    void elideTitle();
    bool isCloseKey(const QKeyEvent *event) const;

    QUrl m_url;
    std::function<void()> m_onClose;
    Generator m_generator;
    std::chrono::milliseconds m_timeLimit = defaultTimeLimit;
    qreal m_cornerRadius = 0;

    std::optional<PreviewKind> m_kind;
    std::optional<QString> m_loadError;
    bool m_loading = false;
    quint64 m_generation = 0; // the newest load; older ones publish nothing
    CancellationSource m_cancel;
    QTimer m_limit;

    QLabel *m_title;
    QString m_titleText;
    QAbstractButton *m_close = nullptr;
    QStackedLayout *m_stack;
    QWidget *m_progress;
    EmptyStateView *m_error;
    PreviewKindRenderer *m_renderer = nullptr;
};

} // namespace Pelk
