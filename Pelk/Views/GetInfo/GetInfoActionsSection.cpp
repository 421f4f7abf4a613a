/*
 * Shows the row of action buttons and, below it, the results of the last comparison and checksum
 * check. A click starts a coroutine, in two cases after a file panel; when the work ends, the
 * result is stored, the results area is rebuilt and the outcome goes to the feedback callback. The
 * sheet may be closed during a wait, so the coroutines copy the callback beforehand and use the
 * section or the model afterwards only through a QPointer.
 */
#include "GetInfoActionsSection.h"

#include "GetInfoModel.h"
#include "GetInfoMoreInfoSection.h"
#include "GetInfoSectionParts.h"
#include "GetInfoStatisticsSection.h"
#include "ShareButton.h"

#include "Platform/ByteCountFormatter.h"
#include "Platform/FileNameCodec.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

GetInfoActionsSection::GetInfoActionsSection(QUrl url, GetInfoModel *model, FeedbackCallback onFeedback, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_model(model)
    , m_onFeedback(std::move(onFeedback))
    , m_compare(GetInfoSectionParts::smallButton(QStringLiteral("Compare with…"), this))
    , m_verify(GetInfoSectionParts::smallButton(QStringLiteral("Verify Checksum"), this))
    , m_diskUsage(GetInfoSectionParts::smallButton(QStringLiteral("Calculate Disk Usage"), this))
    , m_export(GetInfoSectionParts::smallButton(QStringLiteral("Export as PDF"), this))
    , m_share(new ShareButton(m_url, m_onFeedback, this))
    , m_results(new QWidget(this))
    , m_resultsLayout(new QVBoxLayout(m_results))
{
    setObjectName(QStringLiteral("getInfo.actions"));
    QVBoxLayout *column = GetInfoSectionParts::column(this, QStringLiteral("Actions"), QStringLiteral("wrench.and.screwdriver"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The share button does not come from smallButton, so it is given the font of the others.
    m_share->setFont(m_compare->font());
    for (QPushButton *button : {m_compare, m_verify, m_diskUsage, m_export, static_cast<QPushButton *>(m_share)})
        row->addWidget(button);
    row->addStretch(1);
    column->addLayout(row);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(8);
    column->addWidget(m_results);
    m_compare->setObjectName(QStringLiteral("getInfo.actions.compare"));
    m_verify->setObjectName(QStringLiteral("getInfo.actions.verify"));
    m_diskUsage->setObjectName(QStringLiteral("getInfo.actions.diskUsage"));
    m_export->setObjectName(QStringLiteral("getInfo.actions.export"));
    connect(m_compare, &QPushButton::clicked, this, &GetInfoActionsSection::runCompare);
    // The returned task is dropped; a QCoro coroutine then runs on to its end by itself, so
    // failures must be caught inside it.
    connect(m_verify, &QPushButton::clicked, this, [this] { runVerifyChecksum(); });
    connect(m_diskUsage, &QPushButton::clicked, this, [this] { runDiskUsage(); });
    connect(m_export, &QPushButton::clicked, this, &GetInfoActionsSection::runExportPDF);
    connect(m_model, &GetInfoModel::changed, this, [this](GetInfoModel::Field field) {
        if (field == GetInfoModel::Field::isDirectory)
            refresh();
    });
    // The signal tells only of later changes, so the state the model has now is applied once by
    // hand.
    refresh();
    showResults();
}

// Checksum and PDF export are offered for files, disk usage for folders. Compare and share are not
// touched here and stay for both.
void GetInfoActionsSection::refresh()
{
    const bool folder = m_model->isDirectory();
    m_verify->setVisible(!folder);
    m_diskUsage->setVisible(folder);
    m_export->setVisible(!folder);
}

void GetInfoActionsSection::runCompare()
{
    // The panel stays open after this function returns, and its answer may come when the section
    // is gone; a cancelled panel gives no URL and nothing happens.
    QPointer<GetInfoActionsSection> self(this);
    GetInfoActions::compareWith(m_url, window(), [self](std::optional<QUrl> other) {
        if (self && other)
            self->compareAgainst(*other);
    });
}

QCoro::Task<> GetInfoActionsSection::compareAgainst(QUrl other)
{
    QPointer<GetInfoActionsSection> self(this);
    // A copy, because m_onFeedback goes away with the section while this coroutine may still have
    // to report.
    const FeedbackCallback report = m_onFeedback;
    std::optional<CompareResult> result;
    try {
        QCoro::Task<CompareResult> comparing = GetInfoActions::diff(m_url, other);
        result = co_await comparing;
    } catch (...) {
        // Uses only locals and static helpers, as the section may no longer exist here.
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        // Leaving here means that the result is always set in the code below.
        co_return;
    }
    // Only storing and showing depend on the section; the outcome is reported in either case.
    if (self) {
        m_compareResult = result;
        showResults();
    }
    switch (result->kind) {
    case CompareResult::Kind::text: report(FeedbackKind::success(QStringLiteral("Text diff ready"))); break;
    case CompareResult::Kind::binary: report(FeedbackKind::success(QStringLiteral("Binary compare ready"))); break;
    case CompareResult::Kind::identical: report(FeedbackKind::success(QStringLiteral("Files are identical"))); break;
    }
}

// Runs like compareAgainst. A mismatch and an empty clipboard are results, not exceptions: they
// are stored and shown in the results area as well as reported as errors. Only a failure of the
// check itself ends in the catch, and then the previous result stays on show.
QCoro::Task<> GetInfoActionsSection::runVerifyChecksum()
{
    QPointer<GetInfoActionsSection> self(this);
    const FeedbackCallback report = m_onFeedback;
    std::optional<ChecksumVerification> result;
    try {
        QCoro::Task<ChecksumVerification> checking = GetInfoActions::verifyChecksumAgainstClipboard(m_url);
        result = co_await checking;
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    if (self) {
        m_checksumResult = result;
        showResults();
    }
    switch (result->kind) {
    case ChecksumVerification::Kind::match: report(FeedbackKind::success(result->algorithm + QStringLiteral(" match"))); break;
    case ChecksumVerification::Kind::mismatch: report(FeedbackKind::error(QStringLiteral("Checksum mismatch"))); break;
    case ChecksumVerification::Kind::clipboardEmpty: report(FeedbackKind::error(QStringLiteral("Clipboard is empty"))); break;
    }
}

// The totals go to the model rather than to this section's results area, so it is the model that
// is guarded.
QCoro::Task<> GetInfoActionsSection::runDiskUsage()
{
    QPointer<GetInfoModel> model(m_model);
    const FeedbackCallback report = m_onFeedback;
    std::optional<SizesSummary> summary;
    try {
        // m_url is read before the first wait, while the section is certain to exist.
        QCoro::Task<SizesSummary> walking = GetInfoStatisticsSection::summarize(m_url);
        summary = co_await walking;
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // If the model is gone the totals are dropped, but the count is still reported from the local
    // summary.
    if (model) {
        model->setStatisticsTotalSize(ByteCountFormatter::format(summary->totalBytes));
        model->setStatisticsItemCount(summary->itemCount);
    }
    report(FeedbackKind::success(QStringLiteral("Calculated %1 items").arg(summary->itemCount)));
}

void GetInfoActionsSection::runExportPDF()
{
    // Guarded as in runCompare: the section may be gone when the panel answers.
    QPointer<GetInfoActionsSection> self(this);
    GetInfoActions::choosePDFDestination(m_url, window(), [self](std::optional<QUrl> destination) {
        if (self && destination)
            self->exportTo(*destination);
    });
}

// Needs no guard on the section: after the wait it uses only its own copies of the destination and
// the callback.
QCoro::Task<> GetInfoActionsSection::exportTo(QUrl destination)
{
    const FeedbackCallback report = m_onFeedback;
    try {
        QCoro::Task<> writing = GetInfoActions::exportAsPDF(m_url, destination);
        co_await writing;
    } catch (...) {
        report(FeedbackKind::error(GetInfoSectionParts::describe(std::current_exception())));
        co_return;
    }
    // Only the file's name is reported: for "/tmp/out/report.pdf" the message ends in
    // "report.pdf".
    report(FeedbackKind::success(QStringLiteral("PDF exported to ")
                                 + FileNameCodec::display(FileNameCodec::localPath(destination).section(QLatin1Char('/'), -1))));
}

// Rebuilds the area from the two stored results, so a new comparison leaves the checksum panel in
// place and the other way round. The comparison comes first, whichever was run last.
void GetInfoActionsSection::showResults()
{
    while (QLayoutItem *item = m_resultsLayout->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted; otherwise the old panel
        // would stay visible under the new one. takeAt gives null once the layout is empty, which
        // ends the loop.
        delete item->widget();
        delete item;
    }
    if (m_compareResult)
        m_resultsLayout->addWidget(compareSummary(*m_compareResult));
    if (m_checksumResult)
        m_resultsLayout->addWidget(checksumSummary(*m_checksumResult));
    // Hidden while there is no result, so that the empty area takes no room in the column.
    m_results->setVisible(m_compareResult || m_checksumResult);
}

QWidget *GetInfoActionsSection::compareColumn(const QString &title, const QString &content)
{
    auto *column = new QWidget(m_results);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(GetInfoSectionParts::caption(title, column));
    auto *text = new QLabel(content, column);
    // File content must appear literally, even when it looks like HTML.
    text->setTextFormat(Qt::PlainText);
    text->setFont(PelkFont::mono(text->font(), 11));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    text->setMargin(6);
    auto *scroll = new QScrollArea(column);
    // The scroll area takes over the label as its child. As it is resizable, a short text fills
    // the view, while a long one scrolls within the 160-pixel limit set below.
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(160);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll);
    return column;
}

QWidget *GetInfoActionsSection::compareSummary(const CompareResult &result)
{
    auto *panel = new QWidget(m_results);
    panel->setObjectName(QStringLiteral("getInfo.actions.compareResult"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Equal files have nothing to set side by side, so one line replaces the columns.
    if (result.kind == CompareResult::Kind::identical) {
        QLabel *label = GetInfoSectionParts::caption(QStringLiteral("Files are byte-for-byte identical"), panel, false);
        PaletteFollower::setTextColour(label, PelkToken::success);
        layout->addWidget(label);
        return panel;
    }
    const bool binary = result.kind == CompareResult::Kind::binary;
    // Only a binary comparison gets the line with both sizes; a text comparison goes straight to
    // the columns.
    if (binary)
        layout->addWidget(GetInfoSectionParts::caption(
            QStringLiteral("Binary compare — %1 vs %2").arg(result.leftBytes).arg(GetInfoMoreInfoSection::sizeText(result.rightBytes)),
            panel));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(8);
    // Equal stretch gives both sides the same share of the width, whatever their content.
    columns->addWidget(compareColumn(binary ? QStringLiteral("This file (hex)") : QStringLiteral("This file"), result.left), 1);
    columns->addWidget(compareColumn(binary ? QStringLiteral("Other (hex)") : QStringLiteral("Other"), result.right), 1);
    layout->addLayout(columns);
    return panel;
}

// Builds one panel for the stored outcome: a tinted line for a match, a tinted line with both
// digests for a mismatch, or a hint when the clipboard offered nothing.
QWidget *GetInfoActionsSection::checksumSummary(const ChecksumVerification &result)
{
    auto *panel = new QWidget(m_results);
    panel->setObjectName(QStringLiteral("getInfo.actions.checksumResult"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Captures the panel as the parent of each label it makes; it is used only within this call.
    const auto tinted = [panel](const QString &text, PelkToken colour) {
        QLabel *label = GetInfoSectionParts::caption(text, panel, false);
        PaletteFollower::setTextColour(label, colour);
        return label;
    };
    switch (result.kind) {
    case ChecksumVerification::Kind::match:
        layout->addWidget(tinted(result.algorithm + QStringLiteral(" match"), PelkToken::success));
        break;
    case ChecksumVerification::Kind::mismatch: {
        layout->addWidget(tinted(QStringLiteral("Checksum mismatch"), PelkToken::danger));
        // Both prefixes are ten characters long, "Actual:" being padded with three spaces, so in
        // the fixed-width font set below the digests line up and a differing character is easy to
        // spot.
        for (const QString &line : QStringList{QStringLiteral("Expected: ") + result.expected, QStringLiteral("Actual:   ") + result.actual}) {
            QLabel *digest = GetInfoSectionParts::caption(line, panel);
            digest->setFont(PelkFont::mono(digest->font(), 10));
            // Selectable, so that either digest can be copied.
            digest->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(digest);
        }
        break;
    }
    case ChecksumVerification::Kind::clipboardEmpty:
        // There is no digest to show here, so the panel says how to supply one.
        layout->addWidget(GetInfoSectionParts::caption(QStringLiteral("Copy a SHA-256 to the clipboard, then click Verify Checksum."), panel));
        break;
    }
    return panel;
}

} // namespace Pelk
