#pragma once

#include <QStackedWidget>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;

namespace Pelk {

// The item's name in the Get Info header: a click turns it into a field that starts from the
// current name; Return commits the field's text, Escape goes back without a change. The name
// takes no keyboard focus of its own (Return in the sheet is its Done), and when editing ends
// the focus is handed back through editingEnded.
class EditableNameField : public QStackedWidget
{
    Q_OBJECT
public:
    EditableNameField(QUrl url, QString currentName, std::function<void(QString)> commit, QWidget *parent = nullptr);

    bool isEditing() const;
    void startEditing();
    QLineEdit *field() const { return m_field; }
    QLabel *nameLabel() const { return m_label; }

Q_SIGNALS:
    void editingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopEditing();

    QUrl m_url;
    QString m_currentName;
    std::function<void(QString)> m_commit;
    QLabel *m_label;
    QLineEdit *m_field;
};

} // namespace Pelk
