/*
 * Builds the labelled fields of the add-connection sheet for SFTP, S3, WebDAV, FTP and SMB. Each
 * form's constructor calls section() and the row helpers in display order, because each call
 * appends a row at the bottom of the one grid. Text rows get their widget from makeEdit, which
 * ties it by reference to a QString of the form model, and addLabelled puts it in place; toggle
 * ties a check box to a bool in the same way. What the user enters goes straight into the model,
 * followed by edited(). S3Form also carries values back from the model to its widgets when another
 * preset is picked.
 */
#include "ConnectionForms.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Platform/Paths.h"
#include "Views/DesignSystem/PelkFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Pelk {

// The form keeps a reference to the model, and the fields' handlers keep references to strings and
// bools inside it, so the model must outlive the form.
ConnectionForm::ConnectionForm(AddConnectionModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_grid(new QGridLayout(this))
{
    // One grid for every section: labels share one column, fields the other, so the fields of
    // every section start at the same place.
    m_grid->setContentsMargins(16, 12, 16, 8);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(6);
    // Extra width goes to the field column alone; the label column stays as wide as its longest
    // label.
    m_grid->setColumnStretch(1, 1);
}

void ConnectionForm::section(const QString &title)
{
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(PelkFont::bodyEmphasized(font()));
    // A gap above every section but the first.
    if (m_sectioned)
        heading->setContentsMargins(0, 6, 0, 0);
    // rowCount() gives a row below everything added so far, so the heading lands under the
    // previous section. It spans both columns so that a long title does not widen the label
    // column.
    m_grid->addWidget(heading, m_grid->rowCount(), 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    m_sectioned = true;
}

// Give either field or fields: fields is used only when field is null, and must then be a layout.
// An empty label leaves the first column free, so a check box, which carries its own text, still
// lines up with the edits of the other rows.
void ConnectionForm::addLabelled(const QString &label, QWidget *buddy, QWidget *field, QLayout *fields)
{
    const int at = m_grid->rowCount();
    if (!label.isEmpty()) {
        auto *title = new QLabel(label, this);
        title->setTextFormat(Qt::PlainText);
        // The buddy is passed separately from the field because the cell may hold a whole row of
        // widgets, as in narrowText, and the label has to point at the edit within it.
        title->setBuddy(buddy);
        m_grid->addWidget(title, at, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (field)
        m_grid->addWidget(field, at, 1);
    else
        m_grid->addLayout(fields, at, 1);
}

// Makes the edit but does not place it; the caller adds it to the grid. It starts with the text
// the model holds now, which is how a rebuilt form shows what was typed before.
QLineEdit *ConnectionForm::makeEdit(const QString &label, QString &bound, Field kind)
{
    auto *edit = new QLineEdit(bound, this);
    // field() finds the edit by this name, so labels must stay unique within one form.
    edit->setObjectName(label);
    edit->setAccessibleName(label);
    if (kind == Field::secret)
        edit->setEchoMode(QLineEdit::Password);
    // Hosts, URLs and user names must reach the model as typed, so on-screen keyboards are asked
    // not to capitalise or predict.
    if (kind == Field::url || kind == Field::user)
        edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                                  | (kind == Field::url ? Qt::ImhUrlCharactersOnly : Qt::ImhNone));
    AddConnectionModel *model = &m_model;
    connect(edit, &QLineEdit::textChanged, this, [model, &bound](const QString &typed) {
        // A text the model already holds is not an edit, so edited() is not called for it.
        if (bound == typed)
            return;
        // Written before edited(), so whatever that call sets off sees the new text.
        bound = typed;
        model->edited();
    });
    return edit;
}

void ConnectionForm::row(const QString &label, QWidget *widget)
{
    addLabelled(label, widget, widget);
}

QLineEdit *ConnectionForm::text(const QString &label, QString &bound, Field kind)
{
    QLineEdit *edit = makeEdit(label, bound, kind);
    addLabelled(label, edit, edit);
    return edit;
}

QLineEdit *ConnectionForm::narrowText(const QString &label, QString &bound)
{
    auto *row = new QHBoxLayout;
    QLineEdit *edit = makeEdit(label, bound, Field::plain);
    edit->setFixedWidth(80);
    row->addWidget(edit);
    row->addStretch(1);
    addLabelled(label, edit, nullptr, row);
    return edit;
}

QCheckBox *ConnectionForm::toggle(const QString &label, bool &bound)
{
    auto *box = new QCheckBox(label, this);
    // Set before the handler is connected, so showing the model's value does not count as an edit.
    box->setChecked(bound);
    AddConnectionModel *model = &m_model;
    connect(box, &QCheckBox::toggled, this, [model, &bound](bool on) {
        bound = on;
        model->edited();
    });
    addLabelled(QString(), box, box);
    return box;
}

QLineEdit *ConnectionForm::textWithButton(const QString &label, QString &bound, const QString &buttonText,
                                          const std::function<void()> &onButton)
{
    auto *row = new QHBoxLayout;
    QLineEdit *edit = makeEdit(label, bound, Field::plain);
    row->addWidget(edit, 1);
    auto *button = new QPushButton(buttonText, this);
    // In a dialog a push button is auto-default, and Return in an edit could then press this one
    // instead of the sheet's own button.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, onButton);
    row->addWidget(button);
    addLabelled(label, edit, nullptr, row);
    return edit;
}

QLineEdit *ConnectionForm::field(const QString &label) const
{
    return findChild<QLineEdit *>(label);
}

SFTPForm::SFTPForm(AddConnectionModel &model, QWidget *parent) : ConnectionForm(model, parent)
{
    SFTPFormModel &form = model.sftp();
    section(QStringLiteral("Identity"));
    text(QStringLiteral("Display name"), form.name);
    text(QStringLiteral("Host"), form.host, Field::url);
    narrowText(QStringLiteral("Port"), form.port);
    text(QStringLiteral("User"), form.user, Field::user);
    // Kept as a member because pickIdentityFile() later writes the chosen path into it.
    m_identity = textWithButton(QStringLiteral("Identity file (optional)"), form.identityPath, QStringLiteral("Choose…"),
                                [this] { pickIdentityFile(); });
    text(QStringLiteral("Password (optional, falls back to ssh-agent)"), form.password, Field::secret);
}

// Returns at once: the panel is opened without a nested event loop, blocks only its own window and
// deletes itself when closed. Cancelling emits no fileSelected, so the field keeps its text.
void SFTPForm::pickIdentityFile()
{
    auto *panel = new QFileDialog(this, QStringLiteral("Choose…"), Paths::homeDir() + QStringLiteral("/.ssh"));
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    QLineEdit *identity = m_identity;
    // The edit is the context object, so the connection ends when the edit is destroyed.
    connect(panel, &QFileDialog::fileSelected, identity, [identity](const QString &path) {
        if (!path.isEmpty())
            identity->setText(path); // the binding writes it to the model
    });
    panel->open();
}

S3Form::S3Form(AddConnectionModel &model, QWidget *parent) : ConnectionForm(model, parent)
{
    S3FormModel &form = model.s3();
    section(QStringLiteral("Identity"));
    text(QStringLiteral("Display name"), form.name);
    section(QStringLiteral("Provider"));
    m_preset = new QComboBox(this);
    m_preset->setAccessibleName(QStringLiteral("Preset"));
    // Items are added in the order of allCases(), so an index in the box is also an index in that
    // list. The line that sets the current index and presetPicked() both depend on this.
    for (const S3Preset preset : S3Preset::allCases())
        m_preset->addItem(preset.displayName(), preset.rawValue());
    m_preset->setCurrentIndex(int(S3Preset::allCases().indexOf(form.preset)));
    // Connected only after the box is filled and set. Adding the first item moves the current
    // index from -1 to 0, which would call presetPicked(0) while the endpoint, region and
    // path-style widgets are still null.
    connect(m_preset, &QComboBox::currentIndexChanged, this, &S3Form::presetPicked);
    row(QStringLiteral("Preset"), m_preset);
    m_endpoint = text(QStringLiteral("Endpoint"), form.endpoint, Field::url);
    m_region = text(QStringLiteral("Region"), form.region);
    m_pathStyle = toggle(QStringLiteral("Use path-style addressing"), form.pathStyle);
    section(QStringLiteral("Credentials"));
    text(QStringLiteral("Access key"), form.accessKey);
    text(QStringLiteral("Secret key"), form.secretKey, Field::secret);
    text(QStringLiteral("Default bucket (optional)"), form.bucket);
}

void S3Form::presetPicked(int index)
{
    S3FormModel &form = m_model.s3();
    // An index outside the list, such as -1 for no choice, falls back to the present preset and so
    // ends at the check below.
    const S3Preset picked = S3Preset::allCases().value(index, form.preset);
    if (picked == form.preset)
        return;
    form.preset = picked;
    form.applyPresetDefaults();
    // The model already holds the new values, so the widgets are updated silently. Without the
    // blockers a changed path-style box would call edited() by itself, before the one call that
    // closes this method.
    const QSignalBlocker blockEndpoint(m_endpoint);
    const QSignalBlocker blockRegion(m_region);
    const QSignalBlocker blockStyle(m_pathStyle);
    m_endpoint->setText(form.endpoint);
    m_region->setText(form.region);
    m_pathStyle->setChecked(form.pathStyle);
    m_model.edited();
}

// Like the FTP and SMB forms, this one keeps no widget pointers: after construction the bindings
// alone carry the values.
WebDAVForm::WebDAVForm(AddConnectionModel &model, QWidget *parent) : ConnectionForm(model, parent)
{
    WebDAVFormModel &form = model.webdav();
    section(QStringLiteral("Identity"));
    text(QStringLiteral("Display name"), form.name);
    text(QStringLiteral("Base URL"), form.baseURL, Field::url);
    section(QStringLiteral("Credentials"));
    text(QStringLiteral("Username"), form.username, Field::user);
    text(QStringLiteral("Password"), form.password, Field::secret);
    // Off: a password never goes over plain HTTP to another machine.
    toggle(QStringLiteral("Allow unencrypted HTTP"), form.allowInsecureHTTP);
}

FTPForm::FTPForm(AddConnectionModel &model, QWidget *parent) : ConnectionForm(model, parent)
{
    FTPFormModel &form = model.ftp();
    section(QStringLiteral("Identity"));
    text(QStringLiteral("Display name"), form.name);
    text(QStringLiteral("Host"), form.host, Field::url);
    narrowText(QStringLiteral("Port"), form.port);
    text(QStringLiteral("User"), form.user, Field::user);
    section(QStringLiteral("Credentials"));
    text(QStringLiteral("Password"), form.password, Field::secret);
    // Sets useTLS and nothing else; unlike a preset in S3Form it rewrites no other field, so the
    // port stays as typed.
    toggle(QStringLiteral("Use FTPS (explicit TLS)"), form.useTLS);
}

SMBForm::SMBForm(AddConnectionModel &model, QWidget *parent) : ConnectionForm(model, parent)
{
    SMBFormModel &form = model.smb();
    section(QStringLiteral("Identity"));
    text(QStringLiteral("Display name"), form.name);
    text(QStringLiteral("Host"), form.host, Field::url);
    text(QStringLiteral("Share"), form.share);
    section(QStringLiteral("Credentials"));
    text(QStringLiteral("User"), form.user, Field::user);
    text(QStringLiteral("Password"), form.password, Field::secret);
    text(QStringLiteral("Domain (optional)"), form.domain);
}

} // namespace Pelk
