#pragma once

// The options of the galleries of a filtered list (the palette, the launcher): --query TEXT
// typed into the field, --down N presses of Down, --dark, and one switch of the gallery's own.
#include <QString>
#include <QStringList>

#include <optional>

namespace PelkBench {

struct ListGalleryOptions
{
    QString query;
    int down = 0;
    bool own = false; // the gallery's own switch
    bool dark = false;

    static std::optional<ListGalleryOptions> parse(const QStringList &arguments, const QString &ownSwitch)
    {
        ListGalleryOptions options;
        for (int i = 0; i < arguments.size(); ++i) {
            const QString &argument = arguments.at(i);
            if (argument == QLatin1String("--query") && i + 1 < arguments.size())
                options.query = arguments.at(++i);
            else if (argument == QLatin1String("--down") && i + 1 < arguments.size())
                options.down = arguments.at(++i).toInt();
            else if (argument == ownSwitch)
                options.own = true;
            else if (argument == QLatin1String("--dark"))
                options.dark = true;
            else
                return std::nullopt;
        }
        return options;
    }
};

} // namespace PelkBench
