#pragma once

#include "../../Models/ModelTestSupport.h"
#include "TempTree.h"

#include "Platform/UserDefaults.h"
#include "Views/Settings/KeyRecorderButton.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QWidget>

namespace PelkTest {

// The standard user defaults as their file holds them once every write has landed.
inline QJsonObject writtenDefaults()
{
    Pelk::UserDefaults &defaults = Pelk::UserDefaults::standard();
    defaults.flush();
    return QJsonDocument::fromJson(readFile(defaults.filePath())).object();
}

// The child of that name and type; fails the test when there is none.
template<typename T>
T *named(const QWidget *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// A chord pressed as a person presses it: each modifier key goes down first (and is reported
// with the modifiers held so far), then the key, then the modifiers come up again.
inline void pressChord(QWidget *target, const QList<Qt::Key> &modifierKeys, Qt::Key key)
{
    // Keys are sent with their text spelled out: QTest cannot name every key itself (AltGr).
    const auto text = [](Qt::Key code, Qt::KeyboardModifiers held) {
        if (code >= Qt::Key_Escape || (held & (Qt::ControlModifier | Qt::MetaModifier)))
            return QString();
        const QString typed{QChar(char16_t(code))};
        return held & Qt::ShiftModifier ? typed : typed.toLower();
    };
    Qt::KeyboardModifiers held;
    for (const Qt::Key modifier : modifierKeys) {
        QTest::sendKeyEvent(QTest::Press, target, modifier, QString(), held);
        switch (modifier) {
        case Qt::Key_Control: held |= Qt::ControlModifier; break;
        case Qt::Key_Shift: held |= Qt::ShiftModifier; break;
        case Qt::Key_Alt: held |= Qt::AltModifier; break;
        case Qt::Key_Meta: held |= Qt::MetaModifier; break;
        default: break;
        }
    }
    QTest::sendKeyEvent(QTest::Press, target, key, text(key, held), held);
    QTest::sendKeyEvent(QTest::Release, target, key, text(key, held), held);
    for (auto it = modifierKeys.crbegin(); it != modifierKeys.crend(); ++it)
        QTest::sendKeyEvent(QTest::Release, target, *it, QString(), held);
}

} // namespace PelkTest
