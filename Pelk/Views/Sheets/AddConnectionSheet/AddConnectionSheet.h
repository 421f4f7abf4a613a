#pragma once

#include "Models/Connections/Connection.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace Pelk {

class AddConnectionModel;
class ConnectionForm;
class ConnectionStore;
class KindCard;
class SheetHost;

// The sheet that adds a saved connection, in two steps: a kind picked from eight cards, then
// that kind's form (SFTPForm, ...; a placeholder for the cloud drives) with Test and Save.
// Save adds the connection to the store and closes the sheet; a failure stays in the sheet,
// in red under the form, as does a test's outcome (green or red). Made anew for every
// presentation (each window's sheet host presents it for isAddConnectionPresented).
class AddConnectionSheet : public QDialog
{
    Q_OBJECT
public:
    // store: where connections are saved (the shared store when null).
    explicit AddConnectionSheet(QWidget *parent = nullptr, ConnectionStore *store = nullptr);
    ~AddConnectionSheet() override;

    // Registers the sheet with a window's sheet host.
    static void install(SheetHost &host);

    AddConnectionModel &model() const { return *m_model; }
    // What the sheet shows now (for tests).
    const QList<KindCard *> &cards() const { return m_cards; }
    ConnectionForm *form() const { return m_form; }
    QLabel *placeholderTitle() const { return m_placeholderTitle; }
    QLabel *kindLabel() const { return m_kindLabel; }
    QWidget *testStatusLine() const { return m_statusLine; }
    QLabel *testStatusText() const { return m_statusText; }
    QWidget *saveErrorLine() const { return m_saveErrorLine; }
    QLabel *saveErrorText() const { return m_saveErrorText; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *saveButton() const { return m_save; }
    bool isTestSpinning() const;

private:
    QWidget *makeHeader();
    QWidget *makePicker();
    QWidget *makeFormPage();
    QWidget *makeFooter();
    // Brings every part in line with the model: page, form, status lines, buttons.
    void sync();
    void showForm(ConnectionKind kind);
    void startTest();
    void startSave();

    AddConnectionModel *m_model;
    QLabel *m_kindLabel = nullptr;
    QLabel *m_kindSymbol = nullptr;
    QStackedWidget *m_pages = nullptr;
    QList<KindCard *> m_cards;
    QVBoxLayout *m_formSlot = nullptr;
    QWidget *m_formWidget = nullptr; // the form or the placeholder
    ConnectionForm *m_form = nullptr;
    QLabel *m_placeholderTitle = nullptr;
    std::optional<ConnectionKind> m_formKind;
    QWidget *m_statusLine = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_statusMark = nullptr;
    QWidget *m_saveErrorLine = nullptr;
    QLabel *m_saveErrorText = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_test = nullptr;
    QProgressBar *m_testSpinner = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_refocus = nullptr; // pressed and turned off meanwhile; gets the keyboard back
};

} // namespace Pelk
