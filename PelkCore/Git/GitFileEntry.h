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
    // The filter driver (a clean or process command of the repository's) git reads the work
    // tree's file through, when the file's bytes differ from the index's: git, running the
    // filter, may well find it unchanged (an LFS pointer's content, line endings put back),
    // and a read runs no filter, so it can't tell. Such a change is not claimed: the work
    // tree's status stays unmodified, and the file shows as possibly unchanged until the user
    // acts (staging it has git read it through the filter and refresh the index). Empty
    // otherwise. In the file-name codec's form.
    QString unverifiedFilter;

    friend bool operator==(const GitFileEntry &, const GitFileEntry &) = default;
};

} // namespace Pelk
