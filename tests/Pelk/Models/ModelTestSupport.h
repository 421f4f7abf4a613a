#pragma once

#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace PelkTest {

// Starts a test with empty standard user defaults (the runner gives each class its own home).
inline void resetStandardDefaults()
{
    Pelk::UserDefaults &defaults = Pelk::UserDefaults::standard();
    defaults.flush(); // a write still queued would bring the file back
    QFile::remove(defaults.filePath());
    defaults.reload();
}

// Folders made directly in the private home folder, removed again by clear().
class HomeFolders
{
public:
    ~HomeFolders() { clear(); }

    QString make(const QString &name)
    {
        const QString path = home() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        m_made << path;
        return path;
    }
    void clear()
    {
        for (const QString &path : std::as_const(m_made))
            QDir(path).removeRecursively();
        m_made.clear();
    }
    static QString home() { return QDir::cleanPath(Pelk::Paths::homeDir()); }
    static QString path(const QString &name) { return home() + QLatin1Char('/') + name; }

private:
    QStringList m_made;
};

} // namespace PelkTest
