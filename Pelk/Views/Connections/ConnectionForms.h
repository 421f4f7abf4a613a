#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLayout;
class QLineEdit;

namespace Pelk {

class AddConnectionModel;

// The kind-specific middle of the add-connection sheet: titled sections of labelled fields,
// each bound to its field of the sheet's form model (written on every keystroke, then
// AddConnectionModel::edited()). A form validates, saves and connects nothing itself, and
// holds no state of its own: it can be rebuilt at any time over the same model.
class ConnectionForm : public QWidget
{
    Q_OBJECT
public:
    // The form's text field labelled `label` (for tests and the keyboard walk); null if none.
    QLineEdit *field(const QString &label) const;

protected:
    ConnectionForm(AddConnectionModel &model, QWidget *parent);

    // A titled section; the fields added next go into it.
    void section(const QString &title);
    // A text field bound to a text of the model. Kinds: plain, secret (not shown), URL, user.
    enum class Field { plain, secret, url, user };
    QLineEdit *text(const QString &label, QString &bound, Field kind = Field::plain);
    // A text field 80 pixels wide (a port), the rest of its row empty.
    QLineEdit *narrowText(const QString &label, QString &bound);
    QCheckBox *toggle(const QString &label, bool &bound);
    void row(const QString &label, QWidget *widget);
    // A field and a button beside it.
    QLineEdit *textWithButton(const QString &label, QString &bound, const QString &buttonText,
                              const std::function<void()> &onButton);

    AddConnectionModel &m_model;

private:
    QLineEdit *makeEdit(const QString &label, QString &bound, Field kind);
    // A row of the grid: the label (for buddy) in the first column, the field or the row of
    // fields in the second.
    void addLabelled(const QString &label, QWidget *buddy, QWidget *field, QLayout *fields = nullptr);

    QGridLayout *m_grid;
    bool m_sectioned = false;
};

class SFTPForm : public ConnectionForm
{
    Q_OBJECT
public:
    SFTPForm(AddConnectionModel &model, QWidget *parent = nullptr);

private:
    // "Choose…": a file panel in ~/.ssh; the chosen file's path goes into the identity field.
    void pickIdentityFile();

    QLineEdit *m_identity = nullptr;
};

class S3Form : public ConnectionForm
{
    Q_OBJECT
public:
    S3Form(AddConnectionModel &model, QWidget *parent = nullptr);

    QComboBox *presetPicker() const { return m_preset; }

private:
    // Another preset rewrites region, path style, zone and endpoint, and the fields follow.
    void presetPicked(int index);

    QComboBox *m_preset = nullptr;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_region = nullptr;
    QCheckBox *m_pathStyle = nullptr;
};

class WebDAVForm : public ConnectionForm
{
    Q_OBJECT
public:
    WebDAVForm(AddConnectionModel &model, QWidget *parent = nullptr);
};

class FTPForm : public ConnectionForm
{
    Q_OBJECT
public:
    FTPForm(AddConnectionModel &model, QWidget *parent = nullptr);
};

class SMBForm : public ConnectionForm
{
    Q_OBJECT
public:
    SMBForm(AddConnectionModel &model, QWidget *parent = nullptr);
};

} // namespace Pelk
