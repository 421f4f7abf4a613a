/*
 * Shows a file's preview under a title bar, loading it while the panel is shown and dropping it
 * when hidden. Each load takes a fresh generation number, starts a time limit and asks the
 * generator for a future; await, timedOut and load's own early failures all report to publish,
 * which accepts the first outcome of the current load and ignores the rest. A stack switches
 * between progress, error and renderer, and showContent picks the page from m_loadError, m_loading
 * and m_kind. So state has to be set before showContent is called.
 */
#include "PreviewPanel.h"

#include "PreviewKindRenderer.h"

#include "Views/DesignSystem/PelkToken.h"
#include "Views/DesignSystem/SymbolLabel.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkMaterial.h"
#include "Views/DesignSystem/PelkSurface.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/ListSheetParts.h"

#include "Platform/FileNameCodec.h"
#include "Platform/PoolAwaiter.h"
#include "Previews/PreviewService.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace Pelk {

namespace {

constexpr int symbolSide = 16;

// Stands for a future that ended without a value, and in publish for an outcome with neither a
// kind nor an error.
QString cancelledText()
{
    return PreviewPanel::tr("Preview cancelled");
}

// The seconds are part of the words and do not follow m_timeLimit, so a change of the limit needs
// a change here too.
QString timedOutText()
{
    return PreviewPanel::tr("Preview timed out after 5s \u2014 the file may be unreadable or QuickLook stalled.");
}

// The last component of the URL as people see it (a name's bytes that are not UTF-8 as U+FFFD).
QString fileNameOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.fileName();
    const QString path = FileNameCodec::display(FileNameCodec::localPath(url));
    return path.section(QLatin1Char('/'), -1);
}

QWidget *makeProgress(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    auto *bar = new QProgressBar(page);
    // An empty range makes the bar a busy indicator, as the generator reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    bar->setAccessibleName(PreviewPanel::tr("Loading preview"));
    column->addStretch(1);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

PreviewPanel::PreviewPanel(const QUrl &url, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_generator([](const QUrl &u, qint64 maxBytes, const CancellationToken &token) {
        return PreviewService::shared().generate(u, maxBytes, token);
    })
    , m_title(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    header->addWidget(symbolLabel(PelkSymbol::Name::eye, PelkToken::secondary, symbolSide, this));
    QFont headline = PelkFont::body(font());
    headline.setWeight(QFont::DemiBold);
    m_title->setFont(headline);
    m_title->setTextFormat(Qt::PlainText);
    // The label's text must not set its width: a long name would widen the panel, and elideTitle
    // fits the text to the width the layout gives.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    if (m_onClose) {
        auto *close = new QToolButton(this);
        close->setAutoRaise(true);
        close->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmarkCircleFill, PelkToken::secondary, symbolSide));
        close->setIconSize(QSize(symbolSide, symbolSide));
        close->setAccessibleName(tr("Close Quick Look"));
        close->setAccessibleDescription(tr("Dismiss the preview overlay"));
        close->setToolTip(tr("Close Quick Look"));
        connect(close, &QToolButton::clicked, this, [this] { m_onClose(); });
        header->addWidget(close);
        m_close = close;
    }
    column->addLayout(header);
    column->addWidget(PelkSurface::makeDivider(Qt::Horizontal, this));

    auto *content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_progress = makeProgress(content);
    m_error = new EmptyStateView(PelkSymbol::Name::docQuestionmark, content);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_error);
    column->addWidget(content, 1);

    setFocusPolicy(Qt::StrongFocus);
    m_limit.setSingleShot(true);
    // The current number is right here because abandon, the one place that advances it, also stops
    // the timer.
    connect(&m_limit, &QTimer::timeout, this, [this] { timedOut(m_generation); });
    // Last, since it already uses the title, the stack and both of its pages. The panel is not
    // visible yet, so the load waits for showEvent.
    setURL(url);
}

PreviewPanel::~PreviewPanel()
{
    // Stops the timer and cancels a running generation; await finds its pointer null when it
    // resumes.
    abandon();
}

void PreviewPanel::setURL(const QUrl &url)
{
    // The same file again is ignored while it loads, shows or has failed. With none of these, as
    // at construction, the call goes through.
    if (url == m_url && (m_loading || m_kind || m_loadError))
        return;
    m_url = url;
    m_titleText = fileNameOf(url);
    m_title->setAccessibleName(m_titleText);
    elideTitle();
    if (isVisible()) {
        load();
        return;
    }
    // Off screen nothing loads; the next showing starts from the new file.
    abandon();
    m_kind.reset();
    m_loadError.reset();
    showContent();
}

void PreviewPanel::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    // The content keeps clear of the round corners (a scroll bar would square them off).
    const int clear = int(radius / 2);
    // Only the right and bottom edges are inset, by half the radius rounded down: 9 gives 4 px.
    m_stack->parentWidget()->setContentsMargins(0, 0, clear, clear);
    update();
}

QString PreviewPanel::remoteFileText()
{
    return tr("Quick Look shows files on this computer; this one is on a remote server.");
}

QString PreviewPanel::title() const
{
    return m_titleText;
}

bool PreviewPanel::showsProgress() const
{
    return m_stack->currentWidget() == m_progress;
}

void PreviewPanel::load()
{
    abandon();
    if (m_url.isEmpty())
        return;
    // Read after abandon has advanced the number, so this load carries the new one.
    const quint64 generation = m_generation;
    // Has to be true before any publish below, which drops outcomes while nothing is loading.
    m_loading = true;
    // An old error would win over the progress page in showContent.
    m_loadError.reset();
    showContent();
    Q_EMIT contentChanged();
    // The old source was cancelled by abandon; a new load needs a token that is not.
    m_cancel = CancellationSource();
    if (!m_url.isLocalFile()) {
        publish(generation, std::nullopt, remoteFileText());
        return;
    }
    m_limit.start(m_timeLimit);
    QFuture<PreviewKind> generating;
    // The generator can fail before it returns a future, and that failure takes the same way to
    // the screen.
    try {
        generating = m_generator(m_url, PreviewService::defaultMaxBytes, m_cancel.token());
    } catch (const PelkError &error) {
        publish(generation, std::nullopt, error.message());
        return;
    }
    await(generation, generating);
}

// Ends the current load but leaves m_kind, m_loadError and the renderer to the caller. Calling it
// with nothing loading does no harm beyond using up a number.
void PreviewPanel::abandon()
{
    // A newer generation number makes whatever the old load still brings stale.
    ++m_generation;
    m_cancel.cancel();
    m_limit.stop();
    m_loading = false;
}

QCoro::Task<> PreviewPanel::await(quint64 generation, QFuture<PreviewKind> generating)
{
    // The wait can outlast the panel, so the members are reached only through this pointer.
    QPointer<PreviewPanel> self(this);
    std::optional<PreviewKind> kind;
    std::optional<QString> error;
    // Awaited as a QFuture<void>: a future that ends without a value is no result to read.
    const QFuture<void> finished(generating);
    try {
        co_await WorkPool::joining(finished);
        generating.waitForFinished(); // rethrows what the generation threw
        // Calling result() on a future without one is not allowed, hence the count. From here on
        // exactly one of kind and error is set.
        if (generating.resultCount() > 0)
            kind = generating.result();
        else
            error = cancelledText();
    } catch (const CancelledError &) {
        co_return; // only an abandoned load is cancelled: nobody waits for it
    } catch (const PelkError &failure) {
        error = failure.message();
    } catch (const std::exception &failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    // This test covers a deleted panel; publish itself sorts out a load that has been replaced.
    if (self)
        self->publish(generation, std::move(kind), std::move(error));
}

void PreviewPanel::timedOut(quint64 generation)
{
    if (generation != m_generation || !m_loading)
        return;
    // The generation still running is told to stop; what it brings later is dropped.
    m_cancel.cancel();
    publish(generation, std::nullopt, timedOutText());
}

void PreviewPanel::publish(quint64 generation, std::optional<PreviewKind> kind, std::optional<QString> error)
{
    // Two tests for two cases. A replaced load has an old number. A load that timed out still has
    // the current one: if load 3 times out and its result then arrives, 3 equals 3, but m_loading
    // is already false and the result is dropped.
    if (generation != m_generation || !m_loading)
        return;
    m_limit.stop();
    dropRenderer();
    if (kind) {
        m_kind = std::move(kind);
        // Made from m_kind, which therefore has to be filled first. The stack's parent owns the
        // renderer.
        m_renderer = new PreviewKindRenderer(m_url, *m_kind, m_stack->parentWidget());
        m_stack->addWidget(m_renderer);
    } else {
        m_kind.reset();
        m_loadError = error.value_or(cancelledText());
    }
    // Cleared before showContent, which would otherwise stay on the progress page.
    m_loading = false;
    showContent();
    Q_EMIT contentChanged();
}

void PreviewPanel::showContent()
{
    // An error comes first, then progress, then the preview. The progress page also stands for a
    // panel with nothing loaded yet.
    if (m_loadError) {
        m_error->setTexts(tr("Couldn't preview"), *m_loadError);
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (m_loading || !m_kind || !m_renderer) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    const QWidget *focused = QApplication::focusWidget();
    // Asked before the page changes, because hiding the old page can move the focus. A focus
    // outside the panel is left where it is.
    const bool focusInside = focused && (focused == this || isAncestorOf(focused));
    m_stack->setCurrentWidget(m_renderer);
    // The keys that scroll and copy go to the preview once there is one.
    if (focusInside)
        m_renderer->setFocus(Qt::OtherFocusReason);
}

void PreviewPanel::elideTitle()
{
    const int room = std::max(0, m_title->width());
    // Cut in the middle so that the start of the name and its extension stay readable.
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideMiddle, room));
}

bool PreviewPanel::isCloseKey(const QKeyEvent *event) const
{
    // Without a close callback Escape is left to others. The keypad flag is masked out, while
    // Shift or Ctrl with Escape does not close.
    return m_onClose && event->key() == Qt::Key_Escape
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool PreviewPanel::event(QEvent *event)
{
    // Escape is the close button's while the panel has one, before any window command.
    if (event->type() == QEvent::ShortcutOverride && isCloseKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which
        // keyPressEvent then handles, instead of running a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    if (!isCloseKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the callback, so nothing here touches the event or the panel after it.
    event->accept();
    m_onClose();
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor material = PelkMaterial::inspector(palette());
    // Without a radius the whole rectangle is filled; with one the corners outside the path are
    // left unpainted.
    if (m_cornerRadius <= 0) {
        painter.fillRect(rect(), material);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, material);
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

void PreviewPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and keeps what
    // is there. Otherwise a load starts only if there is neither a result nor one on its way.
    if (!event->spontaneous() && !m_loading && !m_kind && !m_loadError)
        load();
}

void PreviewPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising the window also arrives here as a spontaneous event and must not throw the
    // preview away.
    if (event->spontaneous())
        return;
    // Off the screen: the load ends and the panel starts afresh when it is shown again.
    abandon();
    m_kind.reset();
    m_loadError.reset();
    dropRenderer();
    showContent();
}

void PreviewPanel::dropRenderer()
{
    if (!m_renderer)
        return;
    // Later: a key that reached the panel through it may still be on its way out.
    m_stack->removeWidget(m_renderer);
    // Taken out of the stack it is still a child widget, and it would stay visible until the
    // deferred deletion runs.
    m_renderer->hide();
    m_renderer->deleteLater();
    // Cleared at once, so a second call returns early and showContent cannot pick a widget that is
    // about to go.
    m_renderer = nullptr;
}

void PreviewPanel::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Hands the focus on so that keys reach the preview; the renderer's focus proxy passes it to
    // its content.
    if (m_renderer && m_stack->currentWidget() == m_renderer)
        m_renderer->setFocus(event->reason());
}

} // namespace Pelk
