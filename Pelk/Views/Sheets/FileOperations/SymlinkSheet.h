#pragma once

#include "Models/FileOperations/NewItems.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Pelk {

class SheetState;

// Makes one symbolic or hard link: a source item (a file or a folder), a destination folder and a link name. The
// suggested source and kind come from the sheet state when the sheet is made; a symbolic link
// holds the source's absolute path. The sheet stays open after a success ("Link created.").
class SymlinkSheet : public QDialog
{
    Q_OBJECT
public:
    explicit SymlinkSheet(SheetState &sheets, QWidget *parent = nullptr);

    void setSource(const QUrl &url);
    void setDestination(const QUrl &url);
    void setKind(NewItems::LinkKind kind);
    NewItems::LinkKind kind() const { return m_kind; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QString titleText() const;
    QString sourceText() const;
    QString destinationText() const;
    QString errorText() const;
    bool didCreate() const { return m_didCreate; }

    void create();

Q_SIGNALS:
    void attemptFinished();

private:
    QCoro::Task<> run(QUrl source, QUrl destination, QString name, NewItems::LinkKind kind);
    void chooseSource();       // a file
    void chooseSourceFolder(); // a folder
    void chooseDestination();
    void refresh();

    std::optional<QUrl> m_source;
    std::optional<QUrl> m_destination;
    NewItems::LinkKind m_kind = NewItems::LinkKind::symbolic;
    bool m_didCreate = false;
    bool m_working = false;
    QLabel *m_title;
    QLabel *m_sourcePath;
    QLabel *m_destinationPath;
    QLineEdit *m_name;
    QPushButton *m_symbolic;
    QPushButton *m_hard;
    QLabel *m_error;
    QLabel *m_done;
    QPushButton *m_create;
};

} // namespace Pelk
