#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QObject;
class QStandardItemModel;

// The sample folder of the gallery: real pictures, a PDF and a video (for thumbnails) beside
// rows that show every kind of size, kind, date and git badge.
class GallerySamples
{
public:
    GallerySamples();
    QStandardItemModel *makeModel(QObject *parent, bool stale);
    int rowNamed(const QString &name) const { return int(m_names.indexOf(name)); }

private:
    void makeFiles();

    QTemporaryDir m_folder;
    QStringList m_names;
};
