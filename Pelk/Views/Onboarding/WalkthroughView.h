#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace Pelk {

class WalkthroughDots;
class WalkthroughFade;
class WalkthroughPicture;

// The first-run tour: four steps, each a picture beside a key chip, a title and a paragraph,
// with "Skip" (also Escape), "Back" and "Continue" ("Get Started" on the last step) and a row
// of progress dots. A step gives way to the next over the standard ease (0.18 s). Finishing it in any way, closing the window included, stores
// "pelk.hasSeenOnboarding" as true, so it is shown once.
class WalkthroughView : public QDialog
{
    Q_OBJECT
public:
    struct Step
    {
        QString image; // the picture ":/Walkthrough/<image>.png"
        QString chip;
        QString title;
        QString body;
    };

    explicit WalkthroughView(QWidget *parent = nullptr);

    static QString seenKey(); // "pelk.hasSeenOnboarding"
    // The steps in this desktop's terms and keys.
    static QList<Step> steps();
    // The picture's resource path, or empty when the resource is missing (the step then shows
    // a placeholder).
    static QString picturePath(const Step &step);

    int stepIndex() const { return m_stepIndex; }
    QString counterText() const;
    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forward; }
    QPushButton *skipButton() const { return m_skip; }
    bool showsPlaceholder() const { return m_showsPlaceholder; }
    // The change from one step to the next while it runs.
    QVariantAnimation *stepTransition() const { return m_transition; }

    void done(int result) override;

private:
    void advance();
    void goBack();
    void showStep();
    void changeStep(int index);
    void endTransition();

    int m_stepIndex = 0;
    bool m_showsPlaceholder = false;
    QLabel *m_counter;
    QWidget *m_content;
    WalkthroughFade *m_fade = nullptr;
    QVariantAnimation *m_transition = nullptr;
    WalkthroughPicture *m_picture;
    QLabel *m_chip;
    QLabel *m_title;
    QLabel *m_body;
    WalkthroughDots *m_dots;
    QPushButton *m_skip;
    QPushButton *m_back;
    QPushButton *m_forward;
};

} // namespace Pelk
