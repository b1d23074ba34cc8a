#pragma once
// Deleting files: to the trash (ttrash) or for good. Every file's result is
// checked and each failure logged; a file that cannot be trashed is never
// deleted for good instead.

#include "zarn_common/twidestrings.h"

// One delete list: UTF-16 paths each followed by its NUL. `units` counts the
// units to take, the NUL after each path included (0: the first path only).
// Folders go whole. True when every path was handled; failed paths are
// appended to `failed` when given. A null or empty list answers false.
bool deleteFilesLine(const char16_t* list, int units, bool toRecycleBin, TWideStrings* failed = nullptr);

// Removes a file, link or whole folder for good; links are removed, never
// followed.
bool removeForGood(const char* path);

// As TWideStrings::deleteFileList.
inline bool deleteFileList(const TWideStrings& paths, bool toRecycleBin, TWideStrings* failed = nullptr)
{
    return paths.deleteFileList(toRecycleBin, failed);
}
