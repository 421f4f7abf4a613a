/*
 * Drives the sheet for adding a connection with key and mouse events, and compares what the user
 * sees with what the model and the store hold. Most tests build a Fixture, which wires a temporary
 * folder, two discoveries and a store to a visible sheet; they pick a card, type into the form by
 * its labels, and go on to Test, Save, Back or Cancel. One test instead lets a SheetHost create
 * the sheet from a flag in SheetState. The tests share a Secret Service started once for the
 * class, and Qt Test runs slots in declaration order, so the slot that locks the keyring has to
 * stay last.
 */
#include "RefusingPort.h"
#include "TestRegistry.h"
#include "TempTree.h"
#include "../../../Models/Connections/SecretService.h"

#include "Models/Connections/AddConnectionModel.h"
#include "Models/Connections/ConnectionStore.h"
#include "Platform/BlockingWait.h"
#include "Views/Connections/ConnectionForms.h"
#include "Views/Sheets/AddConnectionSheet/AddConnectionSheet.h"
#include "Views/Sheets/AddConnectionSheet/KindCard.h"
#include "Views/Sheets/SheetHost.h"
#include "Models/AppState/SheetState.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Pelk;

namespace {

// A shown sheet with all it depends on. The members build on one another in declaration order: the
// folder gives the paths, the discoveries and the service name go into the store, and the store
// goes into the sheet by pointer. Destruction runs the other way, so the sheet goes before the
// store it points to, and the folder goes last.
struct Fixture
{
    PelkTest::TempTree tree;
    // A new UUID gives each fixture a service name of its own, so the item count in
    // returnSavesAndCloses can't include what another test or an earlier run left in the keyring.
    QString service = QStringLiteral("dev.pelk.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // These paths lie in the temporary folder rather than in the user's home, so the settings of
    // the machine that runs the tests don't decide what is discovered.
    AWSProfileDiscovery aws{tree.path(QStringLiteral("credentials")), tree.path(QStringLiteral("config"))};
    SSHConfigDiscovery ssh{tree.path(QStringLiteral("ssh_config")), QStringLiteral("/nonexistent/ssh")};
    ConnectionStore store{tree.path(QStringLiteral("store")), service, &aws, &ssh};
    AddConnectionSheet sheet{nullptr, &store};

    Fixture()
    {
        sheet.show();
        // The focus checks and key clicks of the tests need a window that is on screen, so the
        // wait is done here once for them all.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    }
    // Uses the enum's value as the position in the list of cards, so the two must keep the same
    // order. aNewSheetOffersTheEightKinds pins the order of the cards; at() needs a position
    // within the list.
    KindCard *card(ConnectionKind kind) const { return sheet.cards().at(int(kind)); }
    // Chooses a kind with the keyboard: focus on its card, Return.
    void choose(ConnectionKind kind) const
    {
        card(kind)->setFocus();
        QTest::keyClick(card(kind), Qt::Key_Return);
    }
    // Types into a field of the form, as a user would (the field gets the keyboard first).
    void type(const QString &label, const QString &text) const
    {
        // The lookup goes by the label's text and needs a form, so a kind that has one must be
        // chosen first. For an unknown label the check reports that label and leaves this helper
        // before the null field is used.
        QLineEdit *field = sheet.form()->field(label);
        QVERIFY2(field, qPrintable(label));
        field->setFocus();
        // The old text has to go before the new is typed: FTP's form starts with port 21, and 2222
        // typed at its end would give 212222. Backspace on the selection also makes an empty text
        // clear the field.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // isVisible() takes hidden parents into account, so a button on a page that isn't showing
    // counts as not offered even when it is enabled.
    bool offers(QPushButton *button) const { return button->isVisible() && button->isEnabled(); }
};

QStringList labelTexts(const QWidget &widget)
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        // isVisibleTo() asks whether the label would show if the given widget did. Labels hidden
        // themselves, or sitting in a hidden page, are left out, so the result is the text a user
        // could read at this moment.
        if (label->isVisibleTo(&widget) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

class AddConnectionSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        // A failed start isn't a failed test: the two tests that need a keyring skip themselves,
        // and the others run without one.
        m_keychain = PelkTest::SecretService::start(&why);
    }

    void aNewSheetOffersTheEightKinds()
    {
        Fixture f;
        QCOMPARE(f.sheet.width(), 560);
        QCOMPARE(f.sheet.accessibleName(), QStringLiteral("Add connection sheet"));
        const QStringList texts = labelTexts(f.sheet);
        QVERIFY(texts.contains(QStringLiteral("New Connection")));
        QVERIFY(texts.contains(QStringLiteral("Pick a connection type")));
        QStringList cards;
        // Title and accessible description are joined into one string a card, so the comparison
        // below checks wording, count and order at once.
        for (const KindCard *card : f.sheet.cards())
            cards << card->text() + QStringLiteral(": ") + card->accessibleDescription();
        QCOMPARE(cards, (QStringList{"SFTP: SSH file transfer (uses local OpenSSH client)", "FTP: FTP / FTPS (uses local curl)",
                                     "S3: AWS S3, R2, B2, MinIO, DO Spaces, Wasabi", "WebDAV: WebDAV, ownCloud, Nextcloud",
                                     "SMB: SMB / CIFS share (mounted via GVfs)",
                                     "Google Drive: Google Drive — Coming soon (OAuth client pending)",
                                     "Dropbox: Dropbox — Coming soon (OAuth client pending)",
                                     "OneDrive: OneDrive — Coming soon (OAuth client pending)"}));
        QVERIFY(f.sheet.cancelButton()->isVisible());
        // On the picker these buttons are hidden, not just disabled. The page of a cloud drive
        // differs: there Test and Save show but are disabled.
        QVERIFY(!f.sheet.backButton()->isVisible() && !f.sheet.testButton()->isVisible() && !f.sheet.saveButton()->isVisible());
        // Down moves from card to card.
        f.card(ConnectionKind::sftp)->setFocus();
        QTest::keyClick(f.card(ConnectionKind::sftp), Qt::Key_Down);
        QVERIFY(f.card(ConnectionKind::ftp)->hasFocus());
    }

    // Every section's fields start at one place, whatever the width of its labels ("User" has a
    // row of its own, not the rest of the port's), and the headline is as heavy as the other
    // sheets'.
    void sectionsShareTheFieldColumn_data()
    {
        QTest::addColumn<int>("kind");
        // The names are the exact label texts that the form's field() looks up. Each row has at
        // least two, so there is something to compare.
        QTest::addColumn<QStringList>("fields"); // one of each section
        QTest::newRow("SFTP") << int(ConnectionKind::sftp)
                              << QStringList{"Display name", "Port", "User", "Password (optional, falls back to ssh-agent)"};
        QTest::newRow("FTP") << int(ConnectionKind::ftp) << QStringList{"Display name", "Port", "User", "Password"};
        QTest::newRow("S3") << int(ConnectionKind::s3) << QStringList{"Display name", "Endpoint", "Secret key"};
        QTest::newRow("WebDAV") << int(ConnectionKind::webdav) << QStringList{"Display name", "Password"};
        QTest::newRow("SMB") << int(ConnectionKind::smb) << QStringList{"Display name", "Domain (optional)"};
    }
    void sectionsShareTheFieldColumn()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, fields);
        Fixture f;
        int headlines = 0;
        // Counted before a kind is chosen, so the font check applies to the picker's headline. The
        // count of one matters: with no match the loop would check no font at all and still pass.
        for (const QLabel *label : f.sheet.findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("New Connection")) {
                QVERIFY(label->font().weight() >= QFont::DemiBold);
                ++headlines;
            }
        }
        QCOMPARE(headlines, 1);
        f.choose(ConnectionKind(kind));
        QWidget *form = f.sheet.form();
        QVERIFY(form);
        // The positions below mean something only once the form is laid out and shown, so this
        // waits for it rather than looking once.
        QTRY_VERIFY(form->isVisible());
        QList<int> starts;
        for (const QString &label : std::as_const(fields)) {
            QLineEdit *field = f.sheet.form()->field(label);
            QVERIFY2(field && field->isVisible(), qPrintable(label));
            // Mapped into the form's coordinates, because x() alone is relative to the field's own
            // parent, and fields in different sections may have different parents.
            starts << field->mapTo(form, QPoint(0, 0)).x();
        }
        // The expected list is the first position repeated: starts of 120, 120, 134 would be
        // compared with 120, 120, 120, and the failure names the index that is off.
        QCOMPARE(QList<int>(starts.size(), starts.first()), starts);
    }

    void theFormIsTypedIntoAndKeptWhileGoingBack()
    {
        Fixture f;
        f.choose(ConnectionKind::sftp);
        QVERIFY(qobject_cast<SFTPForm *>(f.sheet.form()));
        QCOMPARE(f.sheet.kindLabel()->text(), QStringLiteral("SFTP"));
        QVERIFY(f.sheet.backButton()->isVisible() && f.sheet.cancelButton()->isVisible());
        QVERIFY(f.sheet.form()->field(QStringLiteral("Display name"))->hasFocus()); // the keyboard starts there
        QVERIFY(!f.offers(f.sheet.testButton()) && !f.offers(f.sheet.saveButton()));
        f.type(QStringLiteral("Display name"), QStringLiteral("Build box"));
        f.type(QStringLiteral("Host"), QStringLiteral("build.example"));
        // Name and host aren't enough for SFTP; Save and Test are offered once the user is typed
        // as well. The port needs no typing to get there.
        QVERIFY(!f.offers(f.sheet.saveButton()));
        f.type(QStringLiteral("User"), QStringLiteral("ada"));
        QVERIFY(f.offers(f.sheet.testButton()) && f.offers(f.sheet.saveButton()));
        f.type(QStringLiteral("Port"), QStringLiteral("0"));
        QVERIFY(!f.offers(f.sheet.saveButton())); // a port must be a positive number
        f.type(QStringLiteral("Port"), QStringLiteral("2222"));
        // The model follows the typing directly, without a save, and holds the port as text, which
        // is how an entry such as 0 can be kept while it is refused.
        QCOMPARE(f.sheet.model().sftp().port, QStringLiteral("2222"));

        QTest::mouseClick(f.sheet.backButton(), Qt::LeftButton);
        QVERIFY(!f.sheet.backButton()->isVisible());
        // The visit to FTP shows that the kinds keep separate input: its port is 21, not the 2222
        // typed for SFTP, and SFTP's host is still there on the return.
        f.choose(ConnectionKind::ftp);
        QCOMPARE(f.sheet.form()->field(QStringLiteral("Port"))->text(), QStringLiteral("21"));
        QTest::mouseClick(f.sheet.backButton(), Qt::LeftButton);
        f.choose(ConnectionKind::sftp);
        QCOMPARE(f.sheet.form()->field(QStringLiteral("Host"))->text(), QStringLiteral("build.example"));
        QCOMPARE(f.sheet.form()->field(QStringLiteral("Password (optional, falls back to ssh-agent)"))->echoMode(),
                 QLineEdit::Password);
    }

    void aCloudDriveShowsWhatIsComing()
    {
        Fixture f;
        f.choose(ConnectionKind::dropbox);
        // A kind without a form leaves form() null, so the helper type() can't be used on this
        // page.
        QVERIFY(!f.sheet.form());
        QCOMPARE(f.sheet.placeholderTitle()->text(), QStringLiteral("Dropbox — Coming soon"));
        QTRY_VERIFY(labelTexts(f.sheet).contains(
            QStringLiteral("Pelk ships the protocol surface for Dropbox, but the OAuth client hasn't been provisioned yet. "
                           "Once it lands, this sheet will host the standard sign-in flow.")));
        QVERIFY(f.sheet.testButton()->isVisible() && !f.sheet.testButton()->isEnabled());
        QVERIFY(f.sheet.saveButton()->isVisible() && !f.sheet.saveButton()->isEnabled());
    }

    void anotherPresetRewritesTheProvidersFields()
    {
        Fixture f;
        f.choose(ConnectionKind::s3);
        auto *form = qobject_cast<S3Form *>(f.sheet.form());
        QVERIFY(form);
        f.type(QStringLiteral("Endpoint"), QStringLiteral("https://typed.example"));
        form->presetPicker()->setCurrentIndex(0); // the preset shown: nothing changes
        QCOMPARE(form->field(QStringLiteral("Endpoint"))->text(), QStringLiteral("https://typed.example"));
        form->setFocus();
        form->presetPicker()->setFocus();
        QTest::keyClick(form->presetPicker(), Qt::Key_Down); // MinIO is two below Amazon S3
        QTest::keyClick(form->presetPicker(), Qt::Key_Down);
        QTest::keyClick(form->presetPicker(), Qt::Key_Down);
        QCOMPARE(form->presetPicker()->currentText(), QStringLiteral("MinIO"));
        QCOMPARE(form->field(QStringLiteral("Endpoint"))->text(), QStringLiteral("http://us-east-1"));
        // The preset has to replace the typed endpoint in the model too, not just in the field on
        // screen.
        QCOMPARE(f.sheet.model().s3().endpoint, QStringLiteral("http://us-east-1"));
        QVERIFY(f.sheet.model().s3().pathStyle);
    }

    void aTestShowsItsProgressThenItsOutcome()
    {
        Fixture f;
        f.choose(ConnectionKind::ftp);
        f.type(QStringLiteral("Display name"), QStringLiteral("n"));
        f.type(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        // Lives to the end of the test, so it outlasts the connection attempt that is made to its
        // port.
        const PelkTest::RefusingPort refusing;
        f.type(QStringLiteral("Port"), refusing.text());
        f.type(QStringLiteral("User"), QStringLiteral("ada"));
        f.sheet.testButton()->setFocus();
        QTest::keyClick(f.sheet.testButton(), Qt::Key_Space);
        // Checked straight after the key, with no wait: the sheet must enter its busy state within
        // the click itself. Back and Cancel stay enabled so that the user can leave while the test
        // runs.
        QVERIFY(f.sheet.isTestSpinning());
        QVERIFY(!f.sheet.testButton()->isEnabled() && !f.sheet.saveButton()->isEnabled());
        QVERIFY(f.sheet.backButton()->isEnabled() && f.sheet.cancelButton()->isEnabled());
        // Meanwhile the keyboard waits on Cancel, never in a field a next key would overwrite.
        QVERIFY(f.sheet.cancelButton()->hasFocus());
        QTRY_VERIFY(f.sheet.testStatusLine()->isVisible());
        QVERIFY(!f.sheet.isTestSpinning());
        QVERIFY(f.sheet.testButton()->hasFocus());
        QCOMPARE(f.sheet.testStatusText()->text(), QStringLiteral("Connection refused by FTP server."));
        // Plain text keeps anything that looks like markup in a message from being rendered as
        // such.
        QCOMPARE(f.sheet.testStatusText()->textFormat(), Qt::PlainText);
        // Tab reaches Save only if it is enabled again, so this also checks that the end of the
        // test lifts the busy state.
        QTest::keyClick(f.sheet.testButton(), Qt::Key_Tab); // on to Save
        QVERIFY(f.sheet.saveButton()->hasFocus());
        QTest::mouseClick(f.sheet.backButton(), Qt::LeftButton);
        QVERIFY(f.card(ConnectionKind::ftp)->hasFocus()); // back at the card it left
        f.choose(ConnectionKind::ftp);
        QVERIFY(!f.sheet.testStatusLine()->isVisible()); // Back forgot it
    }

    void returnSavesAndCloses()
    {
        if (!m_keychain)
            QSKIP("no Secret Service here");
        Fixture f;
        QSignalSpy accepted(&f.sheet, &QDialog::accepted);
        f.choose(ConnectionKind::sftp);
        f.type(QStringLiteral("Display name"), QStringLiteral("Build box"));
        f.type(QStringLiteral("Host"), QStringLiteral("build.example"));
        f.type(QStringLiteral("User"), QStringLiteral("ada"));
        QTest::keyClick(f.sheet.form()->field(QStringLiteral("User")), Qt::Key_Return);
        QTRY_COMPARE(accepted.count(), 1);
        QCOMPARE(f.store.connections().size(), 1);
        // An identity path that was not filled in is stored as no value, not as an empty path.
        QCOMPARE(f.store.connections().constFirst().sftpIdentityPath, std::nullopt);
        QCOMPARE(PelkTest::SecretService::itemCount(f.service), 0); // no password, no item
    }

    void theSheetComesFromTheWindowsSheetHost()
    {
        // Declared before the host, which gets a pointer to it and a reference to the state; both
        // therefore outlive the host.
        QWidget window;
        SheetState sheets;
        SheetHost host(sheets, &window, &window);
        AddConnectionSheet::install(host);
        window.show();
        sheets.setAddConnectionPresented(true);
        // The cast inside the wait proves the type of the sheet, which is what makes the
        // static_cast on the next line valid.
        QTRY_VERIFY(qobject_cast<AddConnectionSheet *>(host.currentSheet()));
        auto *sheet = static_cast<AddConnectionSheet *>(host.currentSheet());
        QVERIFY(!sheet->model().kind()); // every presentation starts at the picker
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // Closing has to travel back through the host and clear the flag; a flag left set would
        // still claim that a sheet is presented.
        QTRY_VERIFY(!sheets.isAddConnectionPresented());
    }

    // Last: the keyring stays locked for the rest of this process.
    void aKeychainThatRefusesKeepsTheSheetOpenWithItsWords()
    {
        if (!m_keychain)
            QSKIP("no Secret Service here");
        Fixture f;
        // Locked after the sheet is up and before Save, so the refusal comes at the moment the
        // password is to be stored.
        QVERIFY(PelkTest::SecretService::lockDefaultCollection());
        f.choose(ConnectionKind::webdav);
        f.type(QStringLiteral("Display name"), QStringLiteral("Files"));
        f.type(QStringLiteral("Base URL"), QStringLiteral("https://dav.example/files/"));
        f.type(QStringLiteral("Username"), QStringLiteral("ada"));
        f.type(QStringLiteral("Password"), QStringLiteral("pw"));
        QTest::mouseClick(f.sheet.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(f.sheet.saveErrorLine()->isVisible());
        QCOMPARE(f.sheet.saveErrorText()->text(), QStringLiteral("The keyring is locked."));
        QVERIFY(f.sheet.isVisible());
        // The password could not be stored, so the connection must not be kept either: saving is
        // all or nothing here.
        QVERIFY(f.store.connections().isEmpty());
        QVERIFY(f.offers(f.sheet.saveButton())); // the input is kept; the user may try again
        QTest::mouseClick(f.sheet.backButton(), Qt::LeftButton);
        f.choose(ConnectionKind::webdav);
        // The error belongs to the attempt, not to the input: going back drops it, as it drops the
        // outcome of a connection test.
        QVERIFY(!f.sheet.saveErrorLine()->isVisible());
        QTest::mouseClick(f.sheet.cancelButton(), Qt::LeftButton);
        QVERIFY(!f.sheet.isVisible());
    }

private:
    // Set by initTestCase; while false, the tests that store or refuse a password skip.
    bool m_keychain = false;
};

PELK_TEST_CLASS(AddConnectionSheetTest)
#include "AddConnectionSheetTest.moc"
