// The main window's operation log: entries added by every operation, the
// log page's list (newest first), the file vaxi/oplogs.txt (one record a
// line: packed time, type, quoted UTF-8 text, quoted UTF-8 detail), and the
// row buttons that show or delete a logged file.

#include "yarv.compare/tmainwindow.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "kelm/control/listview.h"
#include "kelm/core/tcontrolstatesmask.h"
#include "kelm/resource/colorstatelist.h"
#include "kelm/resource/rescontext.h"
#include "kelm/window/application.h"
#include "yarv.compare/messageboxes.h"
#include "yarv.compare/tappsettings.h"
#include "zarn_common/mlog.h"
#include "zarn_common/tansistrings.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/tcsvfilereader.h"
#include "zarn_common/tfiledelete.h"
#include "zarn_common/tfileutils.h"
#include "zarn_common/tmonotonicclock.h"
#include "zarn_common/twidestrings.h"

namespace {

const char* const kTag = "yarv.mainwin";
// The file is written at most this often while entries arrive.
const int64_t kFlushIntervalMs = 5000;
// Both colours have a full alpha byte and so are never 0, which leaves 0 free for opLogTypeColor
// to mean "no colour of its own".
const uint32_t kWarningColor = 0xFFCC6633;
const uint32_t kErrorColor = 0xFFFF0000;

// Types 3 to 5 are the entries whose detail is treated as a file: their rows are dimmed when the
// file is gone and offer buttons while it exists.
bool isFileBound(int type)
{
    return type >= 3 && type <= 5;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and such a link
// can still be shown or deleted.
bool fileExists(const TWideString& path)
{
    struct stat st {};
    return !path.isEmpty() && lstat(tfileutils::pathBytes(path.c_str()).c_str(), &st) == 0;
}

TAnsiString decimal(uint64_t value)
{
    TAnsiString text;
    text.format("%llu", static_cast<unsigned long long>(value));
    return text;
}

// A field of the file: quoted when it holds anything but plain ASCII.
TAnsiString field(const TWideString& text)
{
    const TAnsiString utf8 = text.toUtf8();
    const char* quoted = csvQuoteField(utf8.c_str());
    return TAnsiString(quoted ? quoted : "");
}

// Digits after optional white space and one sign; 0 when there are none.
int64_t leadingInteger(const char* text)
{
    if (!text)
        return 0;
    // The cast is needed because isspace is undefined for negative values, which bytes above 0x7F
    // can be in a plain char.
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Gathered unsigned, so a run of too many digits wraps instead of overflowing a signed value.
    // Reading stops at the first other character: " -12x" gives -12.
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<uint64_t>(*text - '0');
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// A strict check, because logText reads everything that fails it as GB18030. Plain ASCII and the
// empty string pass.
bool isUtf8(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        int follow = 0;
        uint32_t code = *p;
        if (code < 0x80) {
            ++p;
            continue;
        }
        if ((code & 0xE0) == 0xC0) {
            follow = 1;
            code &= 0x1F;
        } else if ((code & 0xF0) == 0xE0) {
            follow = 2;
            code &= 0x0F;
        } else if ((code & 0xF8) == 0xF0) {
            follow = 3;
            code &= 0x07;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < follow; ++i, ++p) {
            // The closing NUL is not a continuation byte either, so a sequence cut off at the end
            // of the text fails here and nothing past the end is read.
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        // The smallest code that needs each length, indexed by the number of following bytes. C0
        // 80 decodes to 0, below 0x80, and is refused as overlong; surrogates and codes above
        // 0x10FFFF are refused too.
        const uint32_t least[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < least[follow] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

// An entry's text: UTF-8, or the GB18030 an older build wrote.
TWideString logText(const char* text)
{
    TWideString wide;
    if (!text || !*text)
        return wide;
    if (isUtf8(text))
        return wide.fromUtf8(text);
    // One unit for each byte and one for the terminator is enough, as GB18030 text never has more
    // UTF-16 units than bytes.
    std::vector<char16_t> units(strlen(text) + 1);
    const int n = AnyToUnicode("GB18030", units.data(), static_cast<int>(units.size()), text, -1);
    if (n > 0)
        wide = TWideString(units.data());
    else
        wide.fromAnsi(text);
    return wide;
}

// Rebuilds entries while the reader goes through the records.
class tlogcsvcallback : public TCsvFileReader::tcallbacks {
public:
    // Keeps only a pointer, so the vector must outlive the reading.
    explicit tlogcsvcallback(std::vector<toplogentry>* entries) : m_entries(entries) {}

    int onReadLine(int, const char* text) override
    {
        // A blank line is no record.
        if (!text || text[strspn(text, "\r\n")] == '\0')
            return 1;
        // Starts each record empty. Without this a line with too few columns would keep values
        // from the record before.
        m_entry = toplogentry();
        return 0;
    }
    // The columns must stay in the order opLogRecord writes them. The detail goes through pathWide
    // and not logText, since it was written as path bytes. Columns beyond the fourth are only
    // logged, and the record is kept.
    int onReadItem(int, int column, const char* text) override
    {
        switch (column) {
        case 0: m_entry.time = TDateTime(tmainwindow::opLogTime(leadingInteger(text))); break;
        case 1: m_entry.type = static_cast<int>(leadingInteger(text)); break;
        case 2: m_entry.text = logText(text); break;
        case 3: m_entry.detail = tfileutils::pathWide(text ? text : ""); break;
        default: MLOG(MLOG_DEBUG, kTag, "unknow logitem:%s", text ? text : ""); break;
        }
        return 0;
    }
    bool onLineFinished(int, const char*) override
    {
        m_entries->push_back(m_entry);
        return false;
    }

private:
    std::vector<toplogentry>* m_entries;
    toplogentry m_entry;
};

} // namespace

TWideString tmainwindow::opLogFilePath() const
{
    return dataFile(u"vaxi/oplogs.txt");
}

const char16_t* tmainwindow::opLogTypeName(int type)
{
    // The types mirror each other: 0, 1 and 2 are information, warning and error, and 5, 4 and 3
    // are the same three for entries bound to a file.
    switch (type) {
    case 0:
    case 5: return u"信息";
    case 1:
    case 4: return u"警告";
    case 2:
    case 3: return u"错误";
    default: return u"未知";
    }
}

uint32_t tmainwindow::opLogTypeColor(int type)
{
    switch (type) {
    case 1:
    case 4: return kWarningColor;
    case 2:
    case 3: return kErrorColor;
    default: return 0;
    }
}

uint64_t tmainwindow::opLogTime(int64_t stored)
{
    // A value that already reads as a date in the accepted years is returned unchanged; only
    // others are repacked.
    const uint64_t value = static_cast<uint64_t>(stored);
    if (TDateTime(value).isValid(2020, 2028))
        return value;
    // The other packing keeps the milliseconds in bits 38-47 and the rest
    // from bit 0: move them below the rest.
    const uint64_t low38 = value & ((uint64_t(1) << 38) - 1);
    const uint64_t millis = (value >> 38) & 0x3FF;
    const uint64_t high = value & ~((uint64_t(1) << 48) - 1);
    // The top 16 bits stay in place, the low 38 bits move up by 10 and the milliseconds fill the
    // gap. With 7 in the millisecond bits and 5 in the low bits, the lower part becomes 5 * 1024 +
    // 7 = 5127.
    return high | (low38 << 10) | millis;
}

// Builds one line without a line end. The order of the four fields is the file format that
// tlogcsvcallback reads back.
TAnsiString tmainwindow::opLogRecord(const toplogentry& entry)
{
    TAnsiString line = decimal(entry.time.value());
    line += ",";
    // Written as an unsigned number: a type of -1 becomes 4294967295, which the cast to int on
    // loading turns back into -1.
    line += decimal(static_cast<uint32_t>(entry.type));
    line += ",";
    line += field(entry.text);
    line += ",";
    // The detail is a path: its bytes as the file system has them.
    const std::string bytes = tfileutils::pathBytes(entry.detail.c_str());
    const char* quoted = csvQuoteField(bytes.c_str());
    line += quoted ? quoted : "";
    return line;
}

// Reads log text from memory with the same callback as loadOpLog, without touching the window's
// own entries. Null is read as empty text.
std::vector<toplogentry> tmainwindow::parseOpLog(const char* text)
{
    std::vector<toplogentry> entries;
    tlogcsvcallback callback(&entries);
    TCsvFileReader reader(&callback);
    reader.parse(text ? text : "");
    return entries;
}

// Both lists are cleared together because m_logListItems holds positions in m_opLogs. If the file
// can't be opened both stay empty. The view isn't reloaded here.
bool tmainwindow::loadOpLog()
{
    m_opLogs.clear();
    m_logListItems.clear();
    tlogcsvcallback callback(&m_opLogs);
    TCsvFileReader reader(&callback);
    const TWideString path = opLogFilePath();
    if (reader.openFile(path.c_str()) < 0) {
        MLOG(MLOG_INFO, kTag, "open logs file failed.");
        return false;
    }
    refreshLogItems();
    return true;
}

void tmainwindow::addOpLog(int type, const TWideString& text, const TWideString& detail)
{
    MLOG(MLOG_INFO, kTag, "applog:%s:%s,d:%s", TWideString(opLogTypeName(type)).toUtf8().c_str(),
        text.toUtf8().c_str(), detail.toUtf8().c_str());
    toplogentry entry;
    entry.time = TDateTime::now();
    entry.type = type;
    entry.text = text;
    entry.detail = detail;
    // Entries are added at the end, so the positions already in m_logListItems stay valid until
    // the posted refresh rebuilds them.
    m_opLogs.push_back(entry);
    // An entry that arrives sooner stays in memory until a later flush. After a write at 10000 ms,
    // one at 14999 is only kept, and one at 15000 writes the whole log.
    if (zarn::monotonicMilliseconds() - m_lastOpLogFlushTime >= kFlushIntervalMs) {
        flushOpLog();
        m_lastOpLogFlushTime = zarn::monotonicMilliseconds();
    }
    // A closing window shows nothing more.
    if (m_opLogRefreshPosted || m_closing)
        return;
    m_opLogRefreshPosted = true;
    // However many entries arrive before it runs, one refresh shows them.
    postRunnable(
        [this]() {
            // Cleared before the refresh, so that an entry added while it runs can post another.
            m_opLogRefreshPosted = false;
            refreshLogItems();
            reloadLogListView(false);
        },
        "oplogrefresh");
}

// Writes all entries anew, oldest first. The time is set even when saving fails, so a file that
// can't be written isn't tried again for every new entry.
void tmainwindow::flushOpLog()
{
    TAnsiStrings lines;
    for (const toplogentry& entry : m_opLogs)
        lines.add(opLogRecord(entry));
    const TWideString path = opLogFilePath();
    if (!lines.saveToFile(path.c_str()))
        MLOG(MLOG_ERROR, kTag, "save csv file failed:%s", path.toUtf8().c_str());
    m_lastOpLogFlushTime = zarn::monotonicMilliseconds();
}

void tmainwindow::clearOpLog()
{
    TWideString question;
    question.format(u"将清空%d条日志记录", static_cast<int>(m_opLogs.size()));
    // Any answer other than 1 leaves the log untouched.
    if (showOkCancelMessageBox(this, question.c_str(), u"") != 1)
        return;
    m_opLogs.clear();
    m_logListItems.clear();
    // With no entries left this empties the file as well, so the old log doesn't return at the
    // next load.
    flushOpLog();
    refreshLogItems();
    reloadLogListView(false);
}

void tmainwindow::refreshLogItems()
{
    m_logListItems.clear();
    m_logListItems.reserve(m_opLogs.size());
    // Counts from the size down to 1 and stores i - 1, since an unsigned counter can't drop below
    // 0 to end the loop. Three entries give 2, 1, 0.
    for (size_t i = m_opLogs.size(); i > 0; --i)
        m_logListItems.push_back(i - 1);
}

// Shows what refreshLogItems prepared, so that must run first when entries were added or cleared.
// keepPosition is for changes within the rows, such as a deleted file; otherwise the list starts
// again at the newest entry.
void tmainwindow::reloadLogListView(bool keepPosition)
{
    ++m_logRefreshCount;
    kelm::ListView* list = listView("loglistview");
    if (!list)
        return;
    list->setEmptyHint(TWideString(m_logListItems.empty() ? u"无日志" : u"加载日志中..."));
    list->setItemsCount(static_cast<int>(m_logListItems.size()),
        keepPosition ? (kelm::ITEMS_KEEP_SELECTION | kelm::ITEMS_KEEP_FIRST_VISIBLE) : 0u);
    // With keepPosition a lost selection isn't replaced by the first row, but the status is
    // refreshed either way.
    if (list->getSelectIndex() < 0 && list->getItemsCount() > 0) {
        if (!keepPosition)
            list->setSelectIndex(0, true);
        updateSelectionStatus();
    }
}

void tmainwindow::setUpLogList()
{
    kelm::ListView* list = listView("loglistview");
    if (!list)
        return;
    list->setMultiSelect(true);
    list->setOnBindItemView([this](kelm::ListView*, kelm::View* row, int index, kelm::tBindItemType) {
        bindLogRow(row, index);
    });
    list->setOnDidSelectChanged([this](kelm::ListView*, int) { updateSelectionStatus(); });
}

void tmainwindow::bindLogRow(kelm::View* row, int index)
{
    if (!row || index < 0 || index >= static_cast<int>(m_logListItems.size()))
        return;
    const toplogentry& entry = m_opLogs[m_logListItems[static_cast<size_t>(index)]];
    uint32_t color = opLogTypeColor(entry.type);
    const uint32_t normal = weakTextColor() | 0xFF000000;
    kelm::ResContext* context = getResContext();
    const uint32_t fore = context ? context->getThemeColor("colorFormFore") : normal;
    // A missing file comes before the type's own colour: the row takes the theme's text colour at
    // about half opacity, so 0xFF000000 becomes 0x7F000000, even for an error.
    if (isFileBound(entry.type) && !fileExists(entry.detail))
        color = (fore & 0x00FFFFFF) | 0x7F000000;
    else if (!color)
        color = fore;
    kelm::ColorStateList colors;
    colors.setColor(color);
    const struct {
        const char* name;
        TWideString text;
    } cells[] = {
        { "logtype", TWideString(opLogTypeName(entry.type)) },
        { "datetimev", TWideString().fromUtf8(entry.time.toString(0).c_str()) },
        { "logcontent", entry.text },
    };
    for (const auto& cell : cells) {
        if (kelm::View* view = row->findViewByName(cell.name, true)) {
            view->setText(cell.text);
            view->setTextColor(colors);
        }
    }
    // The row's buttons act on the file the row shows when they are
    // clicked: the list is newest first, so a row index can name another
    // entry once more entries arrived.
    if (kelm::View* folder = row->findViewByName("btnExplorerFolder", true)) {
        folder->setOnClickListener(
            [this, index](kelm::View*, kelm::tClickNotifyParams*) {
                // The list may have become shorter since the row was bound, for instance after
                // clearOpLog. The lower bound was already checked at binding.
                if (index >= static_cast<int>(m_logListItems.size()))
                    return;
                // The path is copied at the click, so the posted work keeps the right file even if
                // entries change before it runs.
                const TWideString path = m_opLogs[m_logListItems[static_cast<size_t>(index)]].detail;
                postRunnable([path]() { tfileutils::selectInExplorer(path.c_str()); }, "oplogshow");
            },
            "mainwin");
    }
    if (kelm::View* remove = row->findViewByName("btnDeleteFile", true)) {
        remove->setOnClickListener(
            [this, index](kelm::View*, kelm::tClickNotifyParams*) {
                if (index >= static_cast<int>(m_logListItems.size()))
                    return;
                const TWideString path = m_opLogs[m_logListItems[static_cast<size_t>(index)]].detail;
                postRunnable([this, path]() { deleteErrorFile(path); }, "oplogdelete");
            },
            "mainwin");
    }
    row->addOnStateChangedListener(
        [this](kelm::View* view, kelm::tControlStatesMask, kelm::tControlStatesMask) { updateLogRowButtons(view); },
        "mainwin");
    // Applies the present hover state at once, since the listener reports only later changes.
    updateLogRowButtons(row);
}

void tmainwindow::updateLogRowButtons(kelm::View* row)
{
    kelm::View* panel = row ? row->findViewByName("controlpanel", true) : nullptr;
    if (!panel)
        return;
    kelm::ListView* list = listView("loglistview");
    // Asks the list for the row's present index instead of keeping the one it was bound with. A
    // view that isn't in the list gives a negative index and so hides the panel.
    const int index = list ? list->getItemIndexOfView(row) : -1;
    bool offer = false;
    int type = 0;
    if (index >= 0 && index < static_cast<int>(m_logListItems.size())
        && kelm::isControlStateOn(row->getControlStates(), kelm::STATE_HOVERED)) {
        const toplogentry& entry = m_opLogs[m_logListItems[static_cast<size_t>(index)]];
        type = entry.type;
        // The file is looked up on each state change, so the buttons disappear once it has been
        // deleted.
        offer = isFileBound(type) && fileExists(entry.detail);
    }
    panel->setVisibility(offer ? kelm::VISIBILITY_SHOWN : kelm::VISIBILITY_HIDDEN);
    if (offer) {
        // An entry of type 5 offers only the folder button: its file can be shown but not deleted
        // from here.
        if (kelm::View* remove = row->findViewByName("btnDeleteFile", true))
            remove->setVisibility(type == 5 ? kelm::VISIBILITY_GHOST : kelm::VISIBILITY_SHOWN);
    }
}

// Asks first if the settings want it, handles the messages already waiting, then posts the
// deletion, so the calling click is finished before the file is touched.
void tmainwindow::deleteErrorFile(const TWideString& path)
{
    if (path.isEmpty())
        return;
    if (tappsettings::instance()->confirmDelete()) {
        TWideString question(u"将删除错误文件:");
        question += path;
        if (showOkCancelMessageBox(this, question.c_str(), u"") != 1)
            return;
    }
    if (kelm::Application* application = kelm::Application::instance())
        application->processPendingMessages();
    postRunnable(
        [this, path]() {
            const int count = doDeleteErrorFile(path);
            // The log entry itself stays. Reloading binds its row again, which dims it now that
            // the file is gone.
            if (count > 0)
                reloadLogListView(true);
            TWideString text;
            // A count of 0 covers both a failed deletion and a file that had already gone, so both
            // show the failure text.
            if (count > 0)
                text.format(u"成功删除 %d 个文件", count);
            else
                text = u"文件删除失败";
            showStatusText(text, 4, false);
        },
        "oplogdeletefile");
}

int tmainwindow::doDeleteErrorFile(const TWideString& path)
{
    MLOG(MLOG_INFO, kTag, "will del:%s", path.toUtf8().c_str());
    if (!fileExists(path))
        return 0;
    TWideStrings paths;
    paths.add(path);
    TWideStrings failed;
    // Counts as deleted only when the call succeeds, no path is reported as failed and the file is
    // really gone; otherwise the result is 0.
    return deleteFileList(paths, true, &failed) && failed.count() == 0 && !fileExists(path) ? 1 : 0;
}
