#include "DiffHunksPanel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Pelk {

namespace {

// A one-line label cut at its tail to the width it is given, as plain text.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setToolTip(text);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(PelkFont::mono(parent->font(), 11)); // digits of one width
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PelkColor::system(colour, palette));
    label->setPalette(palette);
    return label;
}

QPushButton *smallButton(const QString &text, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFont(PelkFont::caption(parent->font()));
    button->setToolTip(help);
    button->setAutoDefault(false);
    return button;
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
    QPalette secondary = m_title->palette();
    secondary.setColor(QPalette::WindowText, PelkColor::secondary(secondary));
    m_title->setPalette(secondary);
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
    m_scroll->setMaximumHeight(180);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
}

void DiffHunksPanel::setHunks(const QList<DiffHunk> &hunks, bool staged)
{
    m_hunks = hunks;
    m_title->setText(QStringLiteral("Hunks (") + QString::number(hunks.size()) + QLatin1Char(')'));
    m_rows.clear();
    auto *holder = new QWidget;
    auto *rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const DiffHunk &hunk : hunks) {
        QWidget *row = makeRow(hunk, staged);
        m_rows << row;
        rows->addWidget(row);
        rows->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, holder));
    }
    rows->addStretch();
    m_scroll->setWidget(holder); // deletes the rows of the text before
    m_rowsHolder = holder;
    // As high as its rows, up to the panel's limit.
    m_scroll->setFixedHeight(std::min(180, holder->sizeHint().height()));
}

QWidget *DiffHunksPanel::makeRow(const DiffHunk &hunk, bool staged)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(6);
    QString text = hunk.label;
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    auto *label = new ElidedLabel(text, row);
    label->setFont(PelkFont::mono(font(), 10));
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, PelkColor::system(PelkColor::System::blue, blue));
    label->setPalette(blue);
    line->addWidget(label, 1);
    if (hunk.additions > 0)
        line->addWidget(countLabel(QStringLiteral("+") + QString::number(hunk.additions), PelkColor::System::green, row));
    if (hunk.deletions > 0)
        line->addWidget(countLabel(QStringLiteral("-") + QString::number(hunk.deletions), PelkColor::System::red, row));

    auto *edit = smallButton(QStringLiteral("Edit lines…"), QStringLiteral("Pick which `+`/`-` lines from this hunk to stage"), row);
    connect(edit, &QPushButton::clicked, this, [this, hunk] { Q_EMIT editLinesRequested(hunk); });
    line->addWidget(edit);
    auto *stage = staged ? smallButton(QStringLiteral("Unstage"), QStringLiteral("Remove this hunk from the index"), row)
                         : smallButton(QStringLiteral("Stage"), QStringLiteral("Add this hunk to the index"), row);
    connect(stage, &QPushButton::clicked, this, [this, hunk] { Q_EMIT stageRequested(hunk); });
    line->addWidget(stage);
    if (!staged) {
        auto *discard = smallButton(QStringLiteral("Discard"), QStringLiteral("Drop this hunk from the working tree"), row);
        QPalette red = discard->palette();
        red.setColor(QPalette::ButtonText, PelkColor::system(PelkColor::System::red, red));
        discard->setPalette(red);
        connect(discard, &QPushButton::clicked, this, [this, hunk] { Q_EMIT discardRequested(hunk); });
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
