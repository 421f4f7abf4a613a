#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

namespace Pelk {

class ScriptingBus;

// dev.pelk.Scripting: the scripting verbs. An empty text stands for an absent optional
// parameter (NewTab's location, Commit's message, Search's scope). Every method is answered
// later by its ScriptingBus; the values returned here are never sent.
class ScriptingAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.pelk.Scripting")
public:
    explicit ScriptingAdaptor(ScriptingBus *bus);

public Q_SLOTS:
    bool Open(const QString &path);
    bool Navigate(const QString &path);
    QStringList ListSelection();
    bool NewTab(const QString &path);
    bool SetMode(const QString &mode);
    bool Stage(const QString &path);
    bool Commit(const QString &path, const QString &message);
    bool Search(const QString &query, const QString &scope);

private:
    ScriptingBus *m_bus;
};

// dev.pelk.Shortcuts: the actions offered to the desktop's shortcut tools. A path that forms
// no URL gives dev.pelk.Error.InvalidPath ("Invalid path."); a mode other than "simple",
// "dual" or "pro" gives org.freedesktop.DBus.Error.InvalidArgs.
class ShortcutsAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "dev.pelk.Shortcuts")
public:
    explicit ShortcutsAdaptor(ScriptingBus *bus);

public Q_SLOTS:
    QString OpenPath(const QString &path);
    QStringList GetSelection();
    void NavigateActivePane(const QString &path);
    void SwitchMode(const QString &mode);
    void Search(const QString &query, const QString &scope);

private:
    ScriptingBus *m_bus;
};

} // namespace Pelk
