#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>

#include <functional>

class QVBoxLayout;
class QPushButton;

namespace Pelk {

class BookmarkStore;

// The first-run sheet that offers to grant the common folders of the home folder, one row
// each with its state and a "Grant" button (for the folders that exist, found off the main
// thread), and two ways to finish ("Skip — I'll grant later" and "Continue", also Return),
// both calling onDone. It stores nothing itself: granting folders does not finish it, and
// closing it any other way leaves it unfinished.
class PermissionsOnboardingView : public QDialog
{
    Q_OBJECT
public:
    PermissionsOnboardingView(BookmarkStore &store, std::function<void()> onDone, QWidget *parent = nullptr);

    // Per row shown, in order: whether it shows as granted.
    QList<bool> rowStates() const;
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *grantButton(int row) const;

    static QString title();   // "Let Pelk see your folders"
    static QString message(); // the explanation, in this desktop's terms

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<> findFolders();
    void fitHeight();
    void rebuildRows();
    QWidget *folderRow(int index);

    BookmarkStore &m_store;
    std::function<void()> m_onDone;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QList<bool> m_folderExists; // per common folder; empty until looked up
    QPushButton *m_skip;
    QPushButton *m_continue;
};

} // namespace Pelk
