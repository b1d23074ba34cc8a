/*
 * Gives each record its own heap copy of its path, so that copies can be changed and destroyed
 * independently.
 */
#include "vexolib/core/tvexoitem.h"

#include <cstring>
#include "zarn_common/twidestring.h"

namespace {

char16_t* duplicatePath(const char16_t* path)
{
    int length = strlen16(path);
    if (length == 0)
        return nullptr;
    // The extra unit takes the terminating zero along: a path of 5 characters needs 6 units.
    char16_t* copy = new char16_t[length + 1];
    memcpy(copy, path, sizeof(char16_t) * (length + 1));
    return copy;
}

} // namespace

tvexoitem::tvexoitem(int64_t size, uint64_t time, const char16_t* path, int kind)
    : size(size), time(time), path(duplicatePath(path)), kind(kind)
{
}

tvexoitem::tvexoitem(const tvexoitem& other)
    : size(other.size), time(other.time), path(duplicatePath(other.path)), kind(other.kind)
{
}

tvexoitem& tvexoitem::operator=(const tvexoitem& other)
{
    if (this == &other)
        return *this;
    setPath(other.path);
    size = other.size;
    time = other.time;
    kind = other.kind;
    return *this;
}

tvexoitem::~tvexoitem() { delete[] path; }

void tvexoitem::setPath(const char16_t* newPath)
{
    // Copied before the old buffer is freed, so newPath may point into the current path.
    char16_t* copy = duplicatePath(newPath);
    delete[] path;
    path = copy;
}
