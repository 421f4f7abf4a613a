#include "DiffHunksPanel.h"

#include "DiffSheetParts.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PaletteFollower.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// A one-line label cut at its tail to the width it is given, as plain text.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFull(text);
    }

    void setFull(const QString &text)
    {
        if (text == m_full)
            return;
        m_full = text;
        setToolTip(text);
        setText(width() > 0 && testAttribute(Qt::WA_Resized) ? fontMetrics().elidedText(text, Qt::ElideRight, width()) : text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

QLabel *countLabel(const QString &text, PelkColor::System colour, QWidget *parent)
{
    // Digits of one width.
    QLabel *label = plainLabel(text, PelkFont::mono(parent->font(), 11), parent);
    DiffSheetParts::setTextColour(label, colour);
    return label;
}

using DiffSheetParts::smallButton;

const QString labelName = QStringLiteral("hunkLabel");

QString rowText(const DiffHunk &hunk)
{
    QString text = hunk.label();
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

// What a row shows besides its "@@" line: hunks of one shape take the same row.
bool sameShape(const DiffHunk &a, const DiffHunk &b)
{
    return a.entry == b.entry && a.isCombined() == b.isCombined() && a.additions == b.additions && a.deletions == b.deletions;
}

} // namespace

DiffHunksPanel::DiffHunksPanel(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_spinner(new QProgressBar(this)), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("hunksPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 4);
    QFont titleFont = PelkFont::caption(font());
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    DiffSheetParts::setTextColour(m_title, PelkToken::secondary);
    header->addWidget(m_title);
    header->addStretch();
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(40, 6);
    m_spinner->setTextVisible(false);
    m_spinner->hide();
    header->addWidget(m_spinner);
    column->addLayout(header);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMaximumHeight(maxHeight);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DiffHunksPanel::makeRowsAsScrolled);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        restoreScroll();
        makeRowsAsScrolled();
    });
    column->addWidget(m_scroll);
}

void DiffHunksPanel::setHunks(const QList<DiffHunk> &hunks, bool staged)
{
    if (keepRows(hunks, staged))
        return;
    // The panel keeps its place when it is filled again after an action.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    m_hunks = hunks;
    m_staged = staged;
    m_title->setText(QStringLiteral("Hunks (") + QString::number(hunks.size()) + QLatin1Char(')'));
    m_rows.clear();
    auto *holder = new QWidget;
    m_rowsLayout = new QVBoxLayout(holder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch();
    m_rowsHolder = holder;
    {
        const QSignalBlocker quiet(m_scroll->verticalScrollBar());
        m_scroll->setWidget(holder); // deletes the rows of the text before
    }
    makeMoreRows();
    while (m_rows.size() < m_hunks.size() && madeHeight() < scrolled + maxHeight)
        makeMoreRows();
    // As high as its rows, up to the panel's limit.
    m_scroll->setFixedHeight(std::min(maxHeight, madeHeight()));
    // The rows lay out with the next turn of the event loop; the place is taken back then.
    m_restoreScroll = scrolled > 0 ? scrolled : -1;
    restoreScroll();
}

// After an action on one hunk the list is the same less that hunk, the others' "@@" lines
// moved: the rows made stay (making them again is most of the wait after an action), the
// acted-on one goes and the others take their new lines.
bool DiffHunksPanel::keepRows(const QList<DiffHunk> &hunks, bool staged)
{
    if (staged != m_staged || m_rows.isEmpty() || (hunks.size() != m_hunks.size() && hunks.size() != m_hunks.size() - 1))
        return false;
    qsizetype gone = -1;
    if (hunks.size() < m_hunks.size()) {
        gone = hunks.size();
        for (qsizetype i = 0; i < hunks.size(); ++i) {
            if (!sameShape(hunks.at(i), m_hunks.at(i)) || hunks.at(i).labelBytes() != m_hunks.at(i).labelBytes()) {
                gone = i;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < hunks.size(); ++i) {
        if (!sameShape(hunks.at(i), m_hunks.at(gone >= 0 && i >= gone ? i + 1 : i)))
            return false;
    }
    if (gone >= 0 && gone < m_rows.size()) {
        QWidget *row = m_rows.takeAt(gone);
        const int at = m_rowsLayout->indexOf(row);
        if (QLayoutItem *divider = m_rowsLayout->itemAt(at + 1))
            delete divider->widget();
        delete row;
    }
    m_hunks = hunks;
    m_title->setText(QStringLiteral("Hunks (") + QString::number(hunks.size()) + QLatin1Char(')'));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (auto *label = static_cast<ElidedLabel *>(m_rows.at(i)->findChild<QLabel *>(labelName, Qt::FindDirectChildrenOnly)))
            label->setFull(rowText(m_hunks.at(i)));
    }
    m_scroll->setFixedHeight(std::min(maxHeight, madeHeight()));
    makeRowsAsScrolled();
    return true;
}

// The signals carry a copy of it: the rows may be set again before a slot has taken its own.
const DiffHunk *DiffHunksPanel::hunkOf(const QWidget *row) const
{
    const qsizetype at = m_rows.indexOf(const_cast<QWidget *>(row));
    return at >= 0 && at < m_hunks.size() ? &m_hunks.at(at) : nullptr;
}

void DiffHunksPanel::makeMoreRows()
{
    const qsizetype end = std::min(m_hunks.size(), m_rows.size() + rowsPerBatch);
    for (qsizetype i = m_rows.size(); i < end; ++i) {
        QWidget *row = makeRow(m_hunks.at(i), m_staged);
        row->setEnabled(!m_spinner->isVisibleTo(this));
        m_rows << row;
        const int at = m_rowsLayout->count() - 1; // before the stretch
        m_rowsLayout->insertWidget(at, row);
        m_rowsLayout->insertWidget(at + 1, new PelkDivider(PelkDivider::Axis::horizontal, m_rowsHolder));
    }
}

void DiffHunksPanel::restoreScroll()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Waits for the range while rows are still to come; with fewer rows than before, it ends
    // at the bottom.
    if (m_restoreScroll < 0 || (bar->maximum() < m_restoreScroll && m_rows.size() < m_hunks.size()) || bar->maximum() == 0)
        return;
    bar->setValue(std::min(std::exchange(m_restoreScroll, -1), bar->maximum()));
}

// The height of the rows made, each with its divider. Rows shown only with the next turn of the
// event loop do not count in their holder's size yet, so it is reckoned from one row.
int DiffHunksPanel::madeHeight() const
{
    return m_rows.isEmpty() ? 0 : int(m_rows.size()) * (m_rows.first()->sizeHint().height() + 1);
}

// More rows once the list is scrolled (or tabbed) near the end of those made.
void DiffHunksPanel::makeRowsAsScrolled()
{
    const int shown = m_scroll->verticalScrollBar()->value() + 2 * m_scroll->viewport()->height();
    if (m_rows.size() < m_hunks.size() && shown >= madeHeight())
        makeMoreRows();
}

QWidget *DiffHunksPanel::makeRow(const DiffHunk &hunk, bool staged)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(6);
    auto *label = new ElidedLabel(rowText(hunk), row);
    label->setObjectName(labelName);
    label->setFont(PelkFont::mono(font(), 10));
    DiffSheetParts::setTextColour(label, PelkColor::System::blue);
    line->addWidget(label, 1);
    if (hunk.additions > 0)
        line->addWidget(countLabel(QStringLiteral("+") + QString::number(hunk.additions), PelkColor::System::green, row));
    if (hunk.deletions > 0)
        line->addWidget(countLabel(QStringLiteral("-") + QString::number(hunk.deletions), PelkColor::System::red, row));

    // A hunk of a combined diff ("@@@", an unmerged file) is no patch git can apply: nothing
    // is offered that could only fail. Resolving the conflict is the file's business.
    if (hunk.isCombined()) {
        auto *note = new QLabel(QStringLiteral("Conflict"), row);
        note->setFont(PelkFont::caption(font()));
        DiffSheetParts::setTextColour(note, PelkToken::warning);
        line->addWidget(note);
        return row;
    }
    // A type change or a submodule's commit is one entry to git: it is staged, unstaged or
    // discarded whole, and no lines of it can be picked.
    const bool whole = hunk.isWholeEntry();
    if (whole) {
        auto *note = new QLabel(hunk.entry == DiffHunk::Entry::submodule ? QStringLiteral("Submodule") : QStringLiteral("Type change"), row);
        note->setFont(PelkFont::caption(font()));
        DiffSheetParts::setTextColour(note, PelkToken::secondary);
        line->addWidget(note);
    } else {
        auto *edit = smallButton(QStringLiteral("Edit lines…"), QStringLiteral("Pick which `+`/`-` lines from this hunk to stage"), row);
        connect(edit, &QPushButton::clicked, this, [this, row] {
            if (const DiffHunk *hunk = hunkOf(row))
                Q_EMIT editLinesRequested(DiffHunk(*hunk));
        });
        line->addWidget(edit);
    }
    auto *stage = staged ? smallButton(QStringLiteral("Unstage"), whole ? QStringLiteral("Remove the whole entry from the index")
                                                                        : QStringLiteral("Remove this hunk from the index"),
                                       row)
                         : smallButton(QStringLiteral("Stage"), whole ? QStringLiteral("Add the whole entry to the index")
                                                                      : QStringLiteral("Add this hunk to the index"),
                                       row);
    connect(stage, &QPushButton::clicked, this, [this, row] {
        if (const DiffHunk *hunk = hunkOf(row))
            Q_EMIT stageRequested(DiffHunk(*hunk));
    });
    line->addWidget(stage);
    if (!staged) {
        auto *discard = smallButton(QStringLiteral("Discard"), whole ? QStringLiteral("Put the whole entry back as the index has it")
                                                                     : QStringLiteral("Drop this hunk from the working tree"),
                                    row);
        DiffSheetParts::setDestructive(discard);
        connect(discard, &QPushButton::clicked, this, [this, row] {
            if (const DiffHunk *hunk = hunkOf(row))
                Q_EMIT discardRequested(DiffHunk(*hunk));
        });
        line->addWidget(discard);
    }
    return row;
}

void DiffHunksPanel::setBusy(bool busy)
{
    m_spinner->setVisible(busy);
    for (QWidget *row : std::as_const(m_rows))
        row->setEnabled(!busy);
}

QPushButton *DiffHunksPanel::rowButton(int row, const QString &text) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    for (QPushButton *button : m_rows.at(row)->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace Pelk
