#pragma once

#include "GitFileStatus.h"

#include <QUrl>

namespace Pelk {

// One entry of a status listing. Views identify entries by url.
struct GitFileEntry
{
    QUrl url; // the repository folder with git's relative path appended
    GitFileStatus indexStatus = GitFileStatus::unmodified;    // what is staged
    GitFileStatus workTreeStatus = GitFileStatus::unmodified; // what is not

    friend bool operator==(const GitFileEntry &, const GitFileEntry &) = default;
};

} // namespace Pelk
