/*
 * Shows one of three pages, or hides itself, according to the state of a summary request. The
 * constructor builds the loading, summary and error pages once; present() then picks the state,
 * fills that page's label and turns to it. m_state drives the visibility, the background tint and
 * shownText(), so it must change together with the page. The dismiss buttons only emit signals:
 * the banner stays as it is until present() is called again.
 */
#include "AISummaryBanner.h"

#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>

namespace Pelk {

namespace {

// Made empty, since present() sets the text before its page is shown.
QLabel *textLabel(QWidget *parent, const QFont &font, PelkToken colour)
{
    return plainLabel(QString(), font, parent, colour);
}

// The shared margins keep the contents from jumping sideways when the page changes.
QHBoxLayout *rowOf(QWidget *page, int spacing)
{
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(spacing);
    return row;
}

} // namespace

AISummaryBanner::AISummaryBanner(QWidget *parent) : QWidget(parent), m_pages(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("aiSummaryBanner"));
    const PelkToken accent = PelkToken::accent;
    const PelkToken red = PelkToken::danger;

    auto *loading = new QWidget(this);
    QHBoxLayout *row = rowOf(loading, 6);
    row->addWidget(symbolLabel(PelkSymbol::Name::sparkles, accent, 14, loading));
    auto *spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes the bar a busy indicator, as the progress is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    row->addWidget(spinner);
    m_asking = textLabel(loading, PelkFont::caption(font()), PelkToken::secondary);
    row->addWidget(m_asking);
    row->addStretch();

    auto *summary = new QWidget(this);
    row = rowOf(summary, 8);
    // A wrapped summary can run over many lines; the symbol and the button stay level with its
    // first one.
    row->setAlignment(Qt::AlignTop);
    row->addWidget(symbolLabel(PelkSymbol::Name::sparkles, accent, 14, summary), 0, Qt::AlignTop);
    m_summary = textLabel(summary, PelkFont::body(font(), 12), PelkToken::primary);
    m_summary->setObjectName(QStringLiteral("aiSummaryText"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_summary, 1);
    m_dismissSummary = new QPushButton(summary);
    m_dismissSummary->setIcon(PelkTokens::symbol(PelkSymbol::Name::xmarkCircleFill, PelkToken::secondary, 14));
    m_dismissSummary->setFlat(true);
    m_dismissSummary->setToolTip(QStringLiteral("Dismiss summary"));
    m_dismissSummary->setAccessibleName(QStringLiteral("Dismiss summary"));
    // As an auto-default button it could take Return in a dialog.
    m_dismissSummary->setAutoDefault(false);
    connect(m_dismissSummary, &QPushButton::clicked, this, &AISummaryBanner::summaryDismissed);
    row->addWidget(m_dismissSummary, 0, Qt::AlignTop);

    auto *error = new QWidget(this);
    row = rowOf(error, 6);
    row->addWidget(symbolLabel(PelkSymbol::Name::exclamationTriangle, red, 14, error));
    m_error = textLabel(error, PelkFont::caption(font()), red);
    m_error->setObjectName(QStringLiteral("aiSummaryError"));
    m_error->setWordWrap(true);
    row->addWidget(m_error, 1);
    m_dismissError = new QPushButton(QStringLiteral("Dismiss"), error);
    m_dismissError->setFont(PelkFont::caption(font()));
    m_dismissError->setAutoDefault(false);
    connect(m_dismissError, &QPushButton::clicked, this, &AISummaryBanner::errorDismissed);
    row->addWidget(m_dismissError);

    // The order fixes the page indexes that present() uses: 0 loading, 1 summary, 2 error.
    m_pages->addWidget(loading);
    m_pages->addWidget(summary);
    m_pages->addWidget(error);
    // Matches the initial State::hidden, so the banner takes no room before the first present().
    setVisible(false);
}

void AISummaryBanner::present(bool loading, const std::optional<QString> &summary, const std::optional<QString> &error,
                           const QString &providerName)
{
    // The order of the tests is the priority. A new request made while an old summary is still
    // held shows "Asking …", and a summary given together with an error hides the error.
    if (loading) {
        m_state = State::loading;
        m_asking->setText(QStringLiteral("Asking ") + providerName + QStringLiteral("…"));
        m_pages->setCurrentIndex(0);
    } else if (summary) {
        m_state = State::summary;
        m_summary->setText(*summary);
        m_pages->setCurrentIndex(1);
    } else if (error) {
        m_state = State::error;
        m_error->setText(*error);
        m_pages->setCurrentIndex(2);
    } else {
        // The labels keep their old texts and the old page stays current; hiding the widget is
        // what removes them from view.
        m_state = State::hidden;
    }
    setVisible(m_state != State::hidden);
    // The background depends on the state, so going from loading to error must repaint the whole
    // banner, not just the page.
    update();
}

QString AISummaryBanner::shownText() const
{
    // Goes by the state and not by the labels, because those can still hold the text of an earlier
    // request.
    switch (m_state) {
    case State::loading: return m_asking->text();
    case State::summary: return m_summary->text();
    case State::error: return m_error->text();
    case State::hidden: break;
    }
    return {};
}

void AISummaryBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The loading and summary pages share the accent tint; only an error turns it red. At 0.06
    // opacity the text stays readable.
    const QColor base = m_state == State::error ? PelkColor::system(PelkColor::System::red, palette()) : PelkColor::accent(palette());
    painter.fillRect(rect(), PelkColor::withAlpha(base, 0.06));
}

} // namespace Pelk
