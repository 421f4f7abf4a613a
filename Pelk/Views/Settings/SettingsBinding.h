#pragma once

#include "Models/ChoiceEnum.h"
#include "Models/Preferences/PreferencesStore.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <utility>

namespace Pelk {

// Two-way bindings of controls to typed preferences: the control shows the stored value, each
// change the user makes is written at once, and a change written elsewhere shows at once. The
// control is updated with its signals blocked, so showing a value never writes it back.
namespace SettingsBinding {

template<typename T>
using Getter = T (PreferencesStore::*)() const;
template<typename T>
using Setter = void (PreferencesStore::*)(const T &);
using Changed = void (PreferencesStore::*)();

inline void toggle(QAbstractButton *box, PreferencesStore &prefs, Getter<bool> get, Setter<bool> set, Changed changed)
{
    const auto show = [box, &prefs, get] {
        const QSignalBlocker blocker(box);
        box->setChecked((prefs.*get)());
    };
    box->setCheckable(true);
    show();
    QObject::connect(box, &QAbstractButton::toggled, &prefs, [&prefs, set](bool on) { (prefs.*set)(on); });
    QObject::connect(&prefs, changed, box, show);
}

// A one-line text, stored as typed at each edit.
inline void text(QLineEdit *field, PreferencesStore &prefs, Getter<QString> get, Setter<QString> set, Changed changed)
{
    const auto show = [field, &prefs, get] {
        const QString stored = (prefs.*get)();
        if (field->text() == stored)
            return;
        const QSignalBlocker blocker(field);
        field->setText(stored);
    };
    show();
    QObject::connect(field, &QLineEdit::textChanged, &prefs, [&prefs, set](const QString &typed) { (prefs.*set)(typed); });
    QObject::connect(&prefs, changed, field, show);
}

// A text of several lines, stored exactly as typed (no trimming, empty lines kept).
inline void plainText(QPlainTextEdit *editor, PreferencesStore &prefs, Getter<QString> get, Setter<QString> set,
                      Changed changed)
{
    const auto show = [editor, &prefs, get] {
        const QString stored = (prefs.*get)();
        if (editor->toPlainText() == stored)
            return; // the user's own edit coming back: the cursor stays where it is
        const QSignalBlocker blocker(editor);
        editor->setPlainText(stored);
    };
    show();
    QObject::connect(editor, &QPlainTextEdit::textChanged, &prefs,
                     [editor, &prefs, set] { (prefs.*set)(editor->toPlainText()); });
    QObject::connect(&prefs, changed, editor, show);
}

// A picker over fixed choices, each a label and the value it stores. A stored value that is
// none of them selects nothing until the user chooses.
template<typename T>
void options(QComboBox *picker, PreferencesStore &prefs, Getter<T> get, Setter<T> set, Changed changed,
             const QList<std::pair<QString, T>> &choices)
{
    for (const auto &choice : choices)
        picker->addItem(choice.first);
    const auto show = [picker, &prefs, get, choices] {
        const T stored = (prefs.*get)();
        int index = -1;
        for (int i = 0; i < choices.size(); ++i) {
            if (choices.at(i).second == stored) {
                index = i;
                break;
            }
        }
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(index);
    };
    show();
    QObject::connect(picker, &QComboBox::currentIndexChanged, &prefs, [&prefs, set, choices](int index) {
        if (index >= 0 && index < choices.size())
            (prefs.*set)(choices.at(index).second);
    });
    QObject::connect(&prefs, changed, picker, show);
}

// Every case of a preference enumeration, in declaration order, shown by its label.
template<ChoiceEnum E>
QList<std::pair<QString, E>> labelled()
{
    QList<std::pair<QString, E>> choices;
    for (const E value : allCases<E>())
        choices.push_back({choiceLabel(value), value});
    return choices;
}

} // namespace SettingsBinding

} // namespace Pelk
