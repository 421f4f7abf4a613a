/*
 * A dialog that adds a connection in two steps: a page of cards to pick the kind, then a page with
 * that kind's form. The state lives in AddConnectionModel: cards, Back, Test and Save call the
 * model, its changed signal leads to sync(), and sync() brings every part of the sheet in line
 * with it. The saved signal closes the dialog as accepted. showForm() builds a form when its kind
 * is first shown and keeps it until another kind replaces it. Header, pages and footer must all
 * exist before the first sync(), which touches widgets in each.
 */
#include "AddConnectionSheet.h"

#include "KindCard.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionStore.h"
#include "Views/Connections/ConnectionForms.h"
#include "Views/DesignSystem/PelkColor.h"
#include "Views/DesignSystem/PelkDivider.h"
#include "Views/DesignSystem/PelkFont.h"
#include "Views/DesignSystem/PelkSymbol.h"
#include "Views/Sheets/SheetHost.h"
#include "Views/DesignSystem/PaletteFollower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Pelk {

namespace {

constexpr int sheetWidth = 560;
// A lower limit only: the cards or a long form may make the pages taller.
constexpr int contentMinimumHeight = 280;

// Shows text literally. Outcome messages come from outside the sheet and could contain characters
// that a label would otherwise take for markup.
QLabel *plainText(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Sets the colour by token instead of a fixed value, through the palette follower. sync() calls it
// again on the same label when an outcome changes from success to failure.
void colourText(QWidget *widget, PelkToken token)
{
    PaletteFollower::setRole(widget, QPalette::WindowText, token);
}

// An outcome line: a symbol and a text that wraps, plain and selectable.
QWidget *outcomeLine(QLabel *&mark, QLabel *&text, QWidget *parent)
{
    // The two labels are handed back through the reference parameters, so the caller can fill them
    // later; the line owns both.
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(12, 0, 12, 6);
    row->setSpacing(6);
    mark = new QLabel(line);
    row->addWidget(mark, 0, Qt::AlignTop);
    text = plainText(QString(), PelkFont::secondary(parent->font()), line);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    // Hidden until sync() has an outcome to show in it.
    line->hide();
    return line;
}

// What the sheet shows for a cloud drive: no fields, only when it is coming.
QWidget *scaffoldedForm(const QString &kindName, QLabel *&title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto *mark = new QLabel(box);
    PaletteFollower::setSymbol(mark, QStringLiteral("hourglass"), PelkToken::accent, 16);
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // Handed back to the caller, which keeps it in m_placeholderTitle; the other labels here never
    // change.
    title = plainText(kindName + QStringLiteral(" — Coming soon"), PelkFont::bodyEmphasized(box->font()), box);
    column->addWidget(title);
    QLabel *body = plainText(QStringLiteral("Pelk ships the protocol surface for ") + kindName
                                 + QStringLiteral(", but the OAuth client hasn't been provisioned yet. Once it lands, this "
                                                  "sheet will host the standard sign-in flow."),
                             PelkFont::secondary(box->font()), box);
    body->setWordWrap(true);
    colourText(body, PelkToken::secondary);
    column->addWidget(body);
    column->addStretch();
    row->addLayout(column, 1);
    return box;
}

} // namespace

// Without a store the sheet works on the shared one. The model gets the sheet as its parent.
AddConnectionSheet::AddConnectionSheet(QWidget *parent, ConnectionStore *store)
    : QDialog(parent), m_model(new AddConnectionModel(store ? *store : ConnectionStore::shared(), this))
{
    setAccessibleName(QStringLiteral("Add connection sheet"));
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    m_pages = new QStackedWidget(this);
    m_pages->setMinimumHeight(contentMinimumHeight);
    // The order fixes the page numbers used elsewhere: 0 is the picker, 1 the form page. sync()
    // switches by these numbers and showForm() fetches page 1 as the parent of its forms.
    m_pages->addWidget(makePicker());
    m_pages->addWidget(makeFormPage());
    column->addWidget(m_pages, 1);
    column->addWidget(new PelkDivider(PelkDivider::Axis::horizontal, this));
    column->addWidget(makeFooter());
    connect(m_model, &AddConnectionModel::changed, this, &AddConnectionSheet::sync);
    connect(m_model, &AddConnectionModel::saved, this, &QDialog::accept);
    // Brings the empty sheet into its starting state: picker in front, form buttons hidden,
    // keyboard on the first card.
    sync();
}

AddConnectionSheet::~AddConnectionSheet() = default;

void AddConnectionSheet::install(SheetHost &host)
{
    // The value passed by the host is ignored, and no store is given, so a sheet opened this way
    // saves to the shared store. The window becomes its parent.
    host.setFactory(QStringLiteral("isAddConnectionPresented"), [](const QVariant &, QWidget *window) -> QDialog * {
        return new AddConnectionSheet(window);
    });
}

QWidget *AddConnectionSheet::makeHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    // The headline, semibold like every sheet's.
    QFont headline = PelkFont::body(font(), 13);
    headline.setWeight(QFont::DemiBold);
    QLabel *title = plainText(QStringLiteral("New Connection"), headline, header);
    title->setObjectName(QStringLiteral("sheetTitle"));
    row->addWidget(title);
    row->addStretch();
    // Symbol and name of the chosen kind, at the right edge. Both stay empty until sync() knows a
    // kind, and are emptied again on the way back to the picker.
    m_kindSymbol = new QLabel(header);
    row->addWidget(m_kindSymbol);
    m_kindLabel = plainText(QString(), PelkFont::secondary(font()), header);
    colourText(m_kindLabel, PelkToken::secondary);
    row->addWidget(m_kindLabel);
    return header;
}

QWidget *AddConnectionSheet::makePicker()
{
    // Every card in sight at once: the sheet is as tall as they are.
    auto *picker = new QWidget(this);
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QLabel *prompt = plainText(QStringLiteral("Pick a connection type"), PelkFont::secondary(font()), picker);
    colourText(prompt, PelkToken::secondary);
    column->addWidget(prompt);
    // The order matters: sync() finds the card of a kind by using the kind's number as an index
    // into m_cards. allCases() therefore has to list the kinds in the order of their numbers,
    // starting at 0 and without gaps.
    for (const ConnectionKind kind : ConnectionKinds::allCases()) {
        auto *card = new KindCard(kind, picker);
        card->setObjectName(ConnectionKinds::rawValue(kind));
        // The kind is captured by value, because the loop variable is gone by the time a card is
        // clicked. The model then reports the change, and sync() turns the page.
        connect(card, &KindCard::clicked, m_model, [this, kind] { m_model->choose(kind); });
        column->addWidget(card);
        m_cards.append(card);
    }
    column->addStretch();
    return picker;
}

QWidget *AddConnectionSheet::makeFormPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty place held above the outcome lines; showForm() puts the current form into it.
    m_formSlot = new QVBoxLayout;
    column->addLayout(m_formSlot);
    // Only a local, because the mark of a save error never changes after this method. The mark of
    // a test does, so that one is a member.
    QLabel *errorMark = nullptr;
    m_statusLine = outcomeLine(m_statusMark, m_statusText, page);
    column->addWidget(m_statusLine);
    m_saveErrorLine = outcomeLine(errorMark, m_saveErrorText, page);
    PaletteFollower::setSymbol(errorMark, QStringLiteral("exclamationmark.triangle.fill"), PelkToken::danger, 14);
    colourText(m_saveErrorText, PelkToken::danger);
    column->addWidget(m_saveErrorLine);
    column->addStretch();
    return page;
}

QWidget *AddConnectionSheet::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    m_back = new QPushButton(QStringLiteral("Back"), footer);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Enter from Save. Cancel and Test are set the same way.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, m_model, &AddConnectionModel::back);
    row->addWidget(m_back);
    row->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_cancel);
    m_test = new QPushButton(QStringLiteral("Test"), footer);
    m_test->setAutoDefault(false);
    // Measured while the button still says "Test". sync() empties the label during a test, and
    // without this the button could shrink and shift its neighbours.
    m_test->setMinimumWidth(m_test->sizeHint().width());
    // While a test runs the button's label is a small progress indicator.
    auto *inside = new QHBoxLayout(m_test);
    inside->setContentsMargins(8, 0, 8, 0);
    m_testSpinner = new QProgressBar(m_test);
    // A range from 0 to 0 makes the bar a busy indicator with no percentage.
    m_testSpinner->setRange(0, 0);
    m_testSpinner->setTextVisible(false);
    m_testSpinner->setFixedHeight(6);
    m_testSpinner->hide();
    inside->addWidget(m_testSpinner);
    connect(m_test, &QPushButton::clicked, this, &AddConnectionSheet::startTest);
    row->addWidget(m_test);
    m_save = new QPushButton(QStringLiteral("Save"), footer);
    // Enter in a field of the form saves. startSave() checks the model again before it does.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &AddConnectionSheet::startSave);
    row->addWidget(m_save);
    return footer;
}

// Puts the form for the kind into the form page, replacing the one for another kind. Kinds without
// a form get the placeholder instead.
void AddConnectionSheet::showForm(ConnectionKind kind)
{
    // sync() comes through here on every change of the model, so the form must stay when the kind
    // is the same. Rebuilding it would throw away the focus and the cursor position while the user
    // is typing.
    if (m_formKind == kind && m_formWidget)
        return;
    // Deleting the widget also takes it out of the layout; on the first call there is nothing to
    // delete. m_form and m_placeholderTitle point at or into the deleted widget, so they are
    // cleared before anything can read them.
    delete m_formWidget;
    m_form = nullptr;
    m_placeholderTitle = nullptr;
    QWidget *page = m_pages->widget(1);
    // Without a default branch the compiler can warn when a new kind is not handled here. The last
    // three kinds leave m_form null, which selects the placeholder below.
    switch (kind) {
    case ConnectionKind::sftp: m_form = new SFTPForm(*m_model, page); break;
    case ConnectionKind::ftp: m_form = new FTPForm(*m_model, page); break;
    case ConnectionKind::s3: m_form = new S3Form(*m_model, page); break;
    case ConnectionKind::webdav: m_form = new WebDAVForm(*m_model, page); break;
    case ConnectionKind::smb: m_form = new SMBForm(*m_model, page); break;
    case ConnectionKind::googleDrive:
    case ConnectionKind::dropbox:
    case ConnectionKind::oneDrive: break;
    }
    m_formWidget = m_form ? static_cast<QWidget *>(m_form)
                          : scaffoldedForm(ConnectionKinds::displayName(kind), m_placeholderTitle, page);
    m_formSlot->addWidget(m_formWidget);
    m_formKind = kind;
    // The keyboard starts in the form's first field and goes through the form to the buttons.
    if (QLineEdit *first = m_form ? m_form->findChild<QLineEdit *>() : nullptr) {
        // This needs the form page to be in front already, which is why sync() turns the page
        // before calling here.
        first->setFocus(Qt::OtherFocusReason);
        QWidget *last = first;
        // Follows the focus chain from the first field for as long as it stays inside the form,
        // remembering the last widget that Tab can reach. If the chain runs host, label, port,
        // checkbox and then leaves the form, last ends up as the checkbox.
        for (QWidget *next = first->nextInFocusChain(); next != first && m_form->isAncestorOf(next);
             next = next->nextInFocusChain()) {
            if (next->focusPolicy() & Qt::TabFocus)
                last = next;
        }
        // The form is created after the footer, so by default Tab would reach its fields after the
        // buttons. These four calls hang Back, Cancel, Test and Save behind the last field, in the
        // order they are seen.
        QWidget::setTabOrder(last, m_back);
        QWidget::setTabOrder(m_back, m_cancel);
        QWidget::setTabOrder(m_cancel, m_test);
        QWidget::setTabOrder(m_test, m_save);
    }
}

// Redraws the whole sheet from the model. It keeps no record of what changed, so it has to be
// harmless to call at any time and any number of times.
void AddConnectionSheet::sync()
{
    const std::optional<ConnectionKind> kind = m_model->kind();
    const bool chosen = kind.has_value();
    // Worked out before the page is turned, since afterwards the index no longer tells whether the
    // sheet is just coming back from a form.
    const bool toPicker = !chosen && m_pages->currentIndex() != 0;
    m_pages->setCurrentIndex(chosen ? 1 : 0);
    // The keyboard starts at the first card, and comes back to the card of the form it left.
    if (toPicker)
        m_cards.at(m_formKind ? int(*m_formKind) : 0)->setFocus(Qt::OtherFocusReason);
    else if (!chosen && !focusWidget())
        m_cards.constFirst()->setFocus(Qt::OtherFocusReason);
    // After going back, the old form stays in place on the hidden page, and choosing the same kind
    // again finds it there.
    if (chosen)
        showForm(*kind);
    m_kindLabel->setText(chosen ? ConnectionKinds::displayName(*kind) : QString());
    PaletteFollower::setSymbol(m_kindSymbol, chosen ? ConnectionKinds::icon(*kind) : QString(), PelkToken::secondary, 14);

    const AddConnectionModel::TestStatus &status = m_model->testStatus();
    const bool ok = status.state == AddConnectionModel::TestState::ok;
    const bool failed = status.state == AddConnectionModel::TestState::failed;
    m_statusLine->setVisible(ok || failed);
    // Text, colour and height are touched only when there is an outcome; otherwise the line is
    // just hidden. The height limit must be lifted for a success, as an earlier failure may have
    // set it: with a line spacing of 16 it would be 48 pixels.
    if (ok || failed) {
        const PelkToken tone = ok ? PelkToken::success : PelkToken::danger;
        PaletteFollower::setSymbol(m_statusMark,
                                   ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                   tone, 14);
        m_statusText->setText(status.text);
        colourText(m_statusText, tone);
        // A failure shows at most three lines.
        m_statusText->setMaximumHeight(failed ? 3 * QFontMetrics(m_statusText->font()).lineSpacing() : QWIDGETSIZE_MAX);
    }
    // Separate from the test outcome, so a failed save and an earlier test result can be seen
    // together.
    m_saveErrorLine->setVisible(m_model->saveError().has_value());
    m_saveErrorText->setText(m_model->saveError().value_or(QString()));

    const bool testing = status.state == AddConnectionModel::TestState::testing;
    // Cancel is left out of this: it is the one button the picker shows as well.
    m_back->setVisible(chosen);
    m_test->setVisible(chosen);
    m_save->setVisible(chosen);
    // A button that is pressed and so turns off hands the keyboard to Cancel meanwhile, not
    // to whatever follows it (the first field, whose text a next key would replace), and
    // takes it back when it is offered again.
    QPushButton *const busy = m_test->hasFocus() ? m_test : m_save->hasFocus() ? m_save : nullptr;
    // This has to come before the buttons are disabled below. Qt moves the focus off a widget that
    // is being disabled, and then hasFocus() could no longer tell which button was pressed.
    if (busy && !m_model->canTestOrSave()) {
        m_cancel->setFocus(Qt::OtherFocusReason);
        m_refocus = busy;
    }
    m_test->setEnabled(m_model->canTestOrSave());
    m_save->setEnabled(m_model->canTestOrSave());
    // The focus goes back only if it is still on Cancel; a user who has moved elsewhere meanwhile
    // is left there. The remembered button is forgotten either way, so it is used once.
    if (m_refocus && m_model->canTestOrSave()) {
        if (m_cancel->hasFocus())
            m_refocus->setFocus(Qt::OtherFocusReason);
        m_refocus = nullptr;
    }
    // The empty label makes room for the spinner that lies inside the button.
    m_test->setText(testing ? QString() : QStringLiteral("Test"));
    m_testSpinner->setVisible(testing);
}

bool AddConnectionSheet::isTestSpinning() const
{
    // Asks whether the spinner is visible relative to its button, so the answer is right even
    // while the sheet itself is not on screen.
    return m_testSpinner->isVisibleTo(m_test) && m_test->text().isEmpty();
}

void AddConnectionSheet::startTest()
{
    // The kind is tested before it is dereferenced, as the picker page has none. Asking
    // canTestOrSave() again keeps a call that does not come from the button from starting a test
    // at the wrong time.
    if (m_model->kind() && m_model->canTestOrSave())
        m_model->runTest(*m_model->kind()); // never cancelled: its outcome lands in the model
}

void AddConnectionSheet::startSave()
{
    // If saving fails, the sheet stays open and sync() shows the model's saveError() under the
    // form.
    if (m_model->kind() && m_model->canTestOrSave())
        m_model->save(*m_model->kind()); // a success closes the sheet (saved())
}

} // namespace Pelk
