#include "ContrastProbe.h"

#include "DrawnText.h"

#include "Views/DesignSystem/PelkContrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

namespace PelkTest {

namespace {

QString describe(const QWidget *widget, const QString &text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    QString shown = text.simplified();
    if (shown.size() > 60)
        shown = shown.left(57) + QStringLiteral("...");
    return shown.isEmpty() ? name : name + QStringLiteral(" \"") + shown + QLatin1Char('"');
}

// Where a tab's symbol is drawn, with a little of the tab around it: before the text, as the
// common style lays a tab out (the symbol, 4 pixels, then the text).
QRect tabIconArea(const QTabBar *tabs, int index)
{
    QStyleOptionTab option;
    option.initFrom(tabs);
    option.rect = tabs->tabRect(index);
    option.text = tabs->tabText(index);
    option.icon = tabs->tabIcon(index);
    option.iconSize = tabs->iconSize();
    option.shape = tabs->shape();
    option.documentMode = tabs->documentMode();
    if (index == tabs->currentIndex())
        option.state |= QStyle::State_Selected;
    const QRect text = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
    const QSize side = tabs->iconSize();
    const QRect icon(text.left() - 4 - side.width(), option.rect.center().y() - side.height() / 2, side.width(), side.height());
    return icon.adjusted(-2, -2, 2, 2);
}

QString plain(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

ContrastProbe::ContrastProbe(QWidget *window) : m_window(window)
{
    // What arrived a moment ago (a section of the sheet) is laid out before it is painted and
    // measured: a busy machine may not have run the layouts yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_picture = seenPicture(window);
    m_picture.setDevicePixelRatio(1.0);
    visit(window);
}

qreal ContrastProbe::measure(const QImage &picture, const QRect &area)
{
    const QRect inside = area & picture.rect();
    if (inside.width() < 2 || inside.height() < 2)
        return 21.0;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    qreal best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Pelk::PelkContrast::ratio(QColor(it.key()), QColor(background)));
    return best;
}

void ContrastProbe::check(QWidget *widget, const QRect &area, const QString &text, qreal needed)
{
    // Only what shows: the part of the piece inside each of its parents up to the window
    // measured (which may be a scrolled column, painted whole).
    QRect shown = area & widget->rect();
    for (QWidget *parent = widget; parent != m_window && parent->parentWidget(); parent = parent->parentWidget()) {
        const QRect parentArea(widget->mapFrom(parent->parentWidget(), QPoint(0, 0)), parent->parentWidget()->size());
        shown &= parentArea;
    }
    // A piece cut at the top or the bottom by a scrolled parent may show only its margin there,
    // depending on how tall the fonts make what is above it: only pieces shown to their full
    // height are measured, as the rows of a list are.
    if (shown.width() < 3 || shown.height() < 3 || shown.height() < (area & widget->rect()).height())
        return;
    const QRect inWindow(widget->mapTo(m_window, shown.topLeft()), shown.size());
    ++m_measured;
    const qreal ratio = measure(m_picture, inWindow);
    if (ratio + 0.005 < needed)
        m_failures.append({describe(widget, text), ratio, needed});
}

void ContrastProbe::visit(QWidget *widget)
{
    if (widget != m_window && (widget->isWindow() || !widget->isVisible()))
        return;
    const bool enabled = widget->isEnabled();
    if (auto *label = qobject_cast<QLabel *>(widget); label && enabled) {
        const QString text = plain(label->text());
        if (!text.trimmed().isEmpty())
            check(label, label->contentsRect(), text, Pelk::PelkContrast::bodyText);
        else if (label->pixmap().isNull() == false)
            check(label, label->contentsRect(), {}, Pelk::PelkContrast::graphic);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && enabled) {
        QRect area = button->rect().adjusted(2, 2, -2, -2);
        if (auto *box = qobject_cast<QCheckBox *>(button)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            option.icon = box->icon();
            area = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        } else if (auto *radio = qobject_cast<QRadioButton *>(button)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            area = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        } else if (auto *push = qobject_cast<QPushButton *>(button); push && !push->isFlat()) {
            area = button->rect().adjusted(5, 5, -5, -5);
        }
        const bool hasText = !button->text().trimmed().isEmpty();
        const auto *tool = qobject_cast<QToolButton *>(button);
        const bool textShown = hasText && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull());
        if (textShown)
            check(button, area, button->text(), Pelk::PelkContrast::bodyText);
        else if (!button->icon().isNull())
            check(button, area, button->toolTip(), Pelk::PelkContrast::graphic);
    } else if (auto *field = qobject_cast<QLineEdit *>(widget); field && enabled && !field->text().isEmpty()) {
        check(field, field->rect().adjusted(4, 4, -4, -4), field->text(), Pelk::PelkContrast::bodyText);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget); combo && enabled && !combo->currentText().isEmpty()) {
        check(combo, combo->rect().adjusted(5, 5, -22, -5), combo->currentText(), Pelk::PelkContrast::bodyText);
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget); tabs && enabled) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i))
                continue;
            check(tabs, tabs->tabRect(i).adjusted(4, 4, -4, -4), tabs->tabText(i), Pelk::PelkContrast::bodyText);
            // Its symbol on its own, apart from the text that would pass for it.
            if (!tabs->tabIcon(i).isNull())
                check(tabs, tabIconArea(tabs, i), tabs->tabText(i) + QStringLiteral(" (symbol)"), Pelk::PelkContrast::graphic);
        }
    } else if (auto *menu = qobject_cast<QMenu *>(widget); menu && enabled) {
        for (QAction *action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator() && !action->text().isEmpty())
                check(menu, menu->actionGeometry(action).adjusted(4, 2, -4, -2), action->text(), Pelk::PelkContrast::bodyText);
        }
    } else if (auto *bar = qobject_cast<QMenuBar *>(widget); bar && enabled) {
        for (QAction *action : bar->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                check(bar, bar->actionGeometry(action).adjusted(2, 2, -2, -2), action->text(), Pelk::PelkContrast::bodyText);
        }
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && enabled && view->model()) {
        QWidget *port = view->viewport();
        const QRect visible = port->rect();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            for (int column = 0; column < view->model()->columnCount(root); ++column) {
                const QModelIndex index = view->model()->index(row, column, root);
                const QRect whole = view->visualRect(index);
                // A row cut off at the edge may show only its padding, depending on how tall
                // the font makes the rows: only rows shown from top to bottom are measured.
                if (whole.top() < visible.top() || whole.bottom() > visible.bottom())
                    continue;
                const QRect cell = whole & visible;
                if (cell.isEmpty() || !(index.flags() & Qt::ItemIsEnabled))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.trimmed().isEmpty())
                    continue;
                check(port, cell.adjusted(1, 1, -1, -1), text, Pelk::PelkContrast::bodyText);
            }
        }
    }
    for (QObject *child : widget->children()) {
        if (auto *inner = qobject_cast<QWidget *>(child))
            visit(inner);
    }
}

QString ContrastProbe::report() const
{
    QStringList lines;
    for (const Finding &finding : m_failures)
        lines << QStringLiteral("%1: %2:1 (needs %3:1)").arg(finding.what).arg(finding.ratio, 0, 'f', 2).arg(finding.needed, 0, 'f', 1);
    return lines.join(QLatin1Char('\n'));
}

} // namespace PelkTest
