#pragma once
// The lines of the two CSV exports of the results: the pair file (one line a
// pair of the pair view) and the group file (a line per group, then one a
// member). Every line is UTF-8 text; fields holding a comma, a space, a
// quote, an apostrophe, a control byte or a non-ASCII byte are quoted by
// csvQuoteField. The file joins the lines with LF, with no final break and
// no NUL.

#include <cstdint>

#include "zarn_common/tansistring.h"

class TAnsiStrings;
struct tvexopair;
struct tvexogroup;

enum {
    CSV_PAIRS = 0,
    CSV_GROUPS = 1,
};

// The header line of the pair file (mode 0) or of the group file (any other).
const char* csvHeaderLine(int mode);
// Folder, name and time of both sides, then the similarity (0..1001) and an
// empty last field.
TAnsiString csvPairLine(const tvexopair& pair);
// The group's caption line ("分组N:" and the name of its path, quoted, then
// an empty field) and one line per member.
void appendCsvGroupLines(TAnsiStrings& lines, int64_t group, const tvexogroup& record);
