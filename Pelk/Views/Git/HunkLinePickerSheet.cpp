/*
 * Builds the dialog as header, list and footer around one HunkLinesModel, which holds both the
 * hunk and the ticked ids; the dialog keeps no second copy of either. Ticks in the list and the
 * All and None buttons change the model, whose pickedChanged signal runs refresh to bring the
 * count and the Apply button up to date. Apply closes the dialog first and then hands the ids to
 * its callback, while the cancel callback hangs on QDialog's rejected signal.
 */
#include "HunkLinePickerSheet.h"

#include "DiffSheetParts.h"
#include "HunkLineDelegate.h"
#include "HunkLinesModel.h"

#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace Pelk {

using DiffSheetParts::smallButton;

HunkLinePickerSheet::HunkLinePickerSheet(const DiffHunk &hunk, LinePickDirection direction, ApplyAction onApply,
                                         CancelAction onCancel, QWidget *parent)
    : QDialog(parent), m_model(new HunkLinesModel(hunk, this)), m_onApply(std::move(onApply)), m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("hunkLinePicker"));
    setAccessibleName(QStringLiteral("Per-line hunk picker"));
    setMinimumSize(720, 460);
    resize(880, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // makeHeader reads the hunk through the model, so the model has to exist by now; the
    // initializer list creates it.
    column->addWidget(makeHeader(direction));
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("hunkLines"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_list->setItemDelegate(new HunkLineDelegate(m_list));
    // Lets the view measure one row and reuse the result, which is right only while all rows have
    // the same height.
    m_list->setUniformItemSizes(true);
    // Ticks are check states in the model, not a selection; the list still has a current row for
    // the keyboard.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list, 1);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeFooter());

    connect(m_model, &HunkLinesModel::pickedChanged, this, &HunkLinePickerSheet::refresh);
    // Cancel, Escape and closing the window all end in reject(), so this one connection serves
    // them all.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    // The model ticked its lines before the connection above was made, so the first count has to
    // be fetched by hand. It needs the label and button that makeFooter created.
    refresh();
    // The first line that can be picked is where Space works at once.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        // Row 0 is the hunk's header line and context lines may follow: for the rows "@@", " a",
        // "-b" the current row becomes 2.
        if (m_model->isPickable(row)) {
            m_list->setCurrentIndex(m_model->index(row));
            break;
        }
    }
    m_list->setFocus();
}

const DiffHunk &HunkLinePickerSheet::hunk() const
{
    return m_model->hunk();
}

const QSet<int> &HunkLinePickerSheet::picked() const
{
    return m_model->picked();
}

QWidget *HunkLinePickerSheet::makeHeader(LinePickDirection direction)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    QLabel *symbol = symbolLabel(PelkSymbol::Name::checklist, PelkToken::accent, 20, header);
    row->addWidget(symbol);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    // The window says what the sheet is too, where the desktop shows sheets as windows.
    const QString heading = direction == LinePickDirection::stage ? tr("Stage selected lines") : tr("Unstage selected lines");
    setWindowTitle(heading);
    auto *title = plainLabel(heading, PelkFont::title(font()), header);
    // A hunk label from a file with CRLF line ends can carry the carriage return, which is no part
    // of the text to show.
    QString label = hunk().label();
    if (label.endsWith(QLatin1Char('\r')))
        label.chop(1);
    auto *subtitle = plainLabel(label, PelkFont::monoMicro(font()), header, PelkToken::secondary);
    subtitle->setObjectName(QStringLiteral("hunkLabel"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    m_all = smallButton(tr("All"), QString(), header);
    m_none = smallButton(tr("None"), QString(), header);
    connect(m_all, &QPushButton::clicked, this, [this] { m_model->setPicked(allChangeLineIDs(hunk())); });
    connect(m_none, &QPushButton::clicked, this, [this] { m_model->setPicked({}); });
    row->addWidget(m_all);
    row->addWidget(m_none);
    return header;
}

QWidget *HunkLinePickerSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 12, 16, 12);
    m_count = plainLabel(QString(), PelkFont::caption(font()), footer, PelkToken::secondary);
    m_count->setObjectName(QStringLiteral("pickedCount"));
    row->addWidget(m_count);
    row->addStretch();
    m_cancel = new QPushButton(tr("Cancel"), footer);
    // Push buttons in a dialog are auto-default, so a focused Cancel would take Return for itself;
    // this leaves Return with Apply.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape too
    m_apply = new QPushButton(tr("Apply"), footer);
    m_apply->setDefault(true); // Return
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (picked().isEmpty())
            return;
        // Ids and callback are copied to locals because accept() may lead to the sheet's deletion,
        // and picked() is a reference into the model. After accept() nothing of the sheet is read.
        const QSet<int> chosen = picked();
        ApplyAction apply = m_onApply;
        accept();
        if (apply)
            apply(chosen);
    });
    row->addWidget(m_cancel);
    row->addWidget(m_apply);
    return footer;
}

QString HunkLinePickerSheet::footerText(int picked)
{
    if (picked == 0)
        return tr("Nothing selected");
    return QString::number(picked) + (picked == 1 ? QStringLiteral(" line selected") : QStringLiteral(" lines selected"));
}

void HunkLinePickerSheet::refresh()
{
    m_count->setText(footerText(int(picked().size())));
    m_apply->setEnabled(!picked().isEmpty());
}

} // namespace Pelk
