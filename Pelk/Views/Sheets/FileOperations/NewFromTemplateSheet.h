#pragma once

#include "Models/FileOperations/FileTemplates.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace Pelk {

class SheetState;

// Makes one file in the target folder (the sheet state's newFileFolder) from a built-in
// template or one of the user's own files in the "Templates" folder, shown with a preview.
// A name already taken is refused; a body is written to a temporary sibling and moved into
// place without replacing; a user template is copied without replacing.
class NewFromTemplateSheet : public QDialog
{
    Q_OBJECT
public:
    explicit NewFromTemplateSheet(SheetState &sheets, QWidget *parent = nullptr);

    QListWidget *templateList() const { return m_list; }
    QLineEdit *nameField() const { return m_field; }
    QPushButton *createButton() const { return m_create; }
    QString previewText() const;
    QString folderText() const;
    QString errorText() const;
    const QList<FileTemplate> &templates() const { return m_templates; }

    void select(const QString &id);
    void create();

Q_SIGNALS:
    void templatesLoaded();
    void previewShown();
    void attemptFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadTemplates();
    QCoro::Task<> showPreview(FileTemplate templ);
    QCoro::Task<> run(FileTemplate templ, QUrl folder, QString name);
    const FileTemplate *selectedTemplate() const;
    void rebuildList();
    void updateCreate();

    SheetState &m_sheets;
    QList<FileTemplate> m_templates;
    QString m_selectedID;
    QListWidget *m_list;
    QLabel *m_folder;
    QLineEdit *m_field;
    QWidget *m_previewBox;
    QPlainTextEdit *m_preview;
    QLabel *m_error;
    QPushButton *m_create;
    quint64 m_previewGeneration = 0;
    bool m_loaded = false;
    bool m_working = false;
};

} // namespace Pelk
