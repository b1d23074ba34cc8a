/*
 * Turns search results into the text of CSV lines. Text fields go through addField, which quotes
 * them and puts the comma before them, and a path is split into neighbouring folder and name
 * fields. csvPairLine returns one finished line, while appendCsvGroupLines adds a caption line and
 * the member lines to the caller's list and leaves what is already there.
 */
#include "yarv.compare/csvexport.h"

#include "vexolib/search/tvexogroup.h"
#include "vexolib/search/tvexopair.h"
#include "yarv.compare/resulttexts.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tcsvfilereader.h"
#include "zarn_common/tfileutils.h"

namespace {

// Quoted when it needs to be, appended with its comma before it unless it
// is the first field.
void addField(TAnsiString& line, const TAnsiString& text, bool first = false)
{
    if (!first)
        line += ",";
    line += csvQuoteField(text.c_str());
}

// The export is one encoding throughout: UTF-8, like the fixed texts.
TAnsiString utf8(const TWideString& text)
{
    return text.toUtf8();
}

void addPathFields(TAnsiString& line, const TWideString& path, bool first = false)
{
    addField(line, utf8(tfileutils::getFileDir(path.c_str())), first);
    addField(line, utf8(TWideString(tfileutils::getFileName(path.c_str()))));
}

} // namespace

const char* csvHeaderLine(int mode)
{
    return mode == CSV_PAIRS ? "源文件位置,源文件,源文件时间,重复文件位置,重复文件,重复文件时间,相似度"
                             : "分组,大小,宽高,文件位置,文件名,相似度,时间";
}

TAnsiString csvPairLine(const tvexopair& pair)
{
    TAnsiString line;
    addPathFields(line, pair.original.path, true);
    addField(line, fileTimeToText(pair.original.time));
    addPathFields(line, pair.duplicate.path);
    addField(line, fileTimeToText(pair.duplicate.time));
    // Digits need no quoting, so the number is appended directly. The second comma opens the empty
    // last field: 987 ends the line with ",987,".
    line += TAnsiString().format(",%d,", pair.similarity);
    return line;
}

void appendCsvGroupLines(TAnsiStrings& lines, int64_t group, const tvexogroup& record)
{
    TAnsiString caption;
    // Groups are counted from 0 by the caller and from 1 in the text, so group 0 reads "分组1:".
    caption.format("分组%lld:", static_cast<long long>(group + 1));
    caption += utf8(TWideString(tfileutils::getFileName(record.path.c_str())));
    TAnsiString header;
    addField(header, caption, true);
    header += ",";
    lines.add(header);
    for (size_t i = 0; i < record.members.size(); ++i) {
        const tvexopair* member = record.members[i];
        if (!member)
            continue;
        TAnsiString line;
        addField(line, TAnsiString().setFileSize(member->original.size));
        addField(line, TAnsiString().format("%dx%d", member->original.width, member->original.height));
        addPathFields(line, member->original.path);
        // Only the member at index 0 carries the word; the others show their own similarity. A
        // skipped null member still uses up its index.
        if (i == 0)
            line += ",原图";
        else
            line += TAnsiString().format(",%d", member->similarity);
        addField(line, fileTimeToText(member->original.time));
        lines.add(line);
    }
}
