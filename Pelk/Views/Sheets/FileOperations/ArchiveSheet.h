#pragma once

#include "Archives/ArchiveFormat.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QUrl>

#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Pelk {

class ArchiveService;

// Packs the given items into one new zip or tar.gz archive in the first item's folder, under
// the first free "<name>.<ext>", "<name> 2.<ext>", ... there. The archive service writes a
// temporary file and moves it into place without replacing; if another item takes the name
// meanwhile, the next free name is taken. The sheet stays open and says what it wrote; from
// then on Return closes it (Compress stays enabled for a click that means another archive),
// until the name or format is changed and Return compresses again.
class ArchiveSheet : public QDialog
{
    Q_OBJECT
public:
    ArchiveSheet(QList<QUrl> urls, ArchiveService &service, QWidget *parent = nullptr);

    QComboBox *formatPicker() const { return m_format; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *compressButton() const { return m_compress; }
    QString titleText() const;
    QString errorText() const;
    QString doneText() const;
    std::optional<QUrl> doneURL() const { return m_done; }
    ArchiveFormat format() const;

    static QString title(qsizetype count);
    // Whether Return closes the sheet: an archive was written and nothing changed since.
    bool returnCloses() const { return m_returnCloses; }

    void compress();

Q_SIGNALS:
    void compressFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> run(ArchiveFormat format, QList<QUrl> urls, QString name, std::optional<QString> password);
    void refresh();
    void setReturnCloses(bool closes);

    QList<QUrl> m_urls;
    ArchiveService &m_service;
    QLabel *m_title;
    QComboBox *m_format;
    QFormLayout *m_form;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLabel *m_sevenZipNote;
    QLabel *m_error;
    QLabel *m_doneLine;
    QPushButton *m_compress;
    std::optional<QUrl> m_done;
    bool m_working = false;
    bool m_returnCloses = false;
};

} // namespace Pelk
