/*
 * Turns each file or folder question into a tFileDialogRequest and passes it through runDialog to
 * whichever provider is in force at that moment. A missing provider, a failed dialog and a cancel
 * all come back as an empty string, so a caller has one case to test. The scripted provider takes
 * its answers in order from a queue that a file or a test fills beforehand. Nothing here locks:
 * the installed provider, the queue and the loaded file name rely on one thread.
 */
#include "kelm/platform/filedialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zarn_common/mlog.h"
#include "zarn_common/twidestrings.h"

namespace kelm {

namespace {

const char* const kTag = "filedialog";
PlatformFileDialogs* s_provider = nullptr; // UI thread only

// The scripted provider when $KELM_FILE_DIALOGS asks for it; its file of
// answers is read when first chosen.
PlatformFileDialogs* scriptedIfAsked()
{
    const char* choice = getenv("KELM_FILE_DIALOGS");
    if (!choice || strncmp(choice, "scripted", 8) != 0)
        return nullptr;
    static std::string s_loaded; // the file already read, UI thread only
    // The prefix test above guarantees that index 8 exists, if only as the closing NUL. For
    // "scripted:/tmp/a" it is the colon and choice + 9 is "/tmp/a". The name is stored before
    // loading, so an unreadable file is tried and logged once, not at every dialog.
    if (choice[8] == ':' && s_loaded != choice + 9) {
        s_loaded = choice + 9;
        if (!scriptedFileDialogs().loadAnswers(choice + 9))
            MLOG(MLOG_ERROR, kTag, "cannot read the dialog answers in %s.", choice + 9);
    }
    return &scriptedFileDialogs();
}

TWideString runDialog(const tFileDialogRequest& request)
{
    TWideString chosen;
    PlatformFileDialogs* provider = fileDialogProvider();
    if (!provider) {
        MLOG(MLOG_ERROR, kTag, "no file dialog provider.");
        return chosen;
    }
    // A provider may have written to chosen before it returned false; the reset keeps a cancel
    // empty.
    if (!provider->run(request, chosen))
        chosen = TWideString();
    return chosen;
}

// The pairs of a filter block: strings ended by NUL, the block by an empty one.
std::vector<std::pair<TWideString, TWideString>> filtersOfBlock(const char16_t* block)
{
    std::vector<std::pair<TWideString, TWideString>> filters;
    if (!block)
        return filters;
    const char16_t* at = block;
    // For "CSV" NUL "*.csv" NUL NUL, the description moves at by 4 and the pattern by 6, onto the
    // closing NUL that ends the loop.
    while (*at) {
        TWideString description(at);
        at += description.length() + 1;
        TWideString pattern(at);
        at += pattern.length() + 1;
        filters.emplace_back(description, pattern);
        // An empty pattern may be the block's own end, as in "CSV" NUL NUL; at is then already
        // past it, and another turn would read beyond the block. The pair is kept.
        if (pattern.isEmpty())
            break;
    }
    return filters;
}

// Whether the file name (after the last '/') has an extension.
bool hasExtension(const TWideString& path)
{
    int slash = -1;
    int dot = -1;
    for (int i = 0; i < path.length(); ++i) {
        if (path[i] == u'/')
            slash = i;
        else if (path[i] == u'.')
            dot = i;
    }
    // A dot that starts the name does not count: "/tmp/.csv" has slash 4 and dot 5, so false. Nor
    // does one in a folder: in "/a.b/list" the dot, 2, lies before the slash, 4.
    return dot > slash + 1;
}

} // namespace

bool ScriptedFileDialogs::run(const tFileDialogRequest& request, TWideString& chosen)
{
    // Recorded before the queue is checked, so a request that finds no answer can still be read.
    m_requests.push_back(request);
    if (m_answers.empty()) {
        MLOG(MLOG_ERROR, kTag, "scripted dialog:no answer left,cancelled.");
        return false;
    }
    tAnswer answer = m_answers.front();
    m_answers.pop_front();
    chosen = answer.path;
    return !answer.cancelled;
}

bool ScriptedFileDialogs::loadAnswers(const char* fileName)
{
    FILE* file = fopen(fileName, "rb");
    if (!file)
        return false;
    std::string line;
    int c = 0;
    // The second condition gives a last line without a newline its turn at EOF; a file that ends
    // in a newline adds no extra answer. Answers go behind those already queued.
    while ((c = fgetc(file)) != EOF || !line.empty()) {
        if (c == '\n' || c == EOF) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "<cancel>")
                pushCancel();
            else
                pushAnswer(TWideString().fromUtf8(line.c_str()));
            line.clear();
            if (c == EOF)
                break;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    fclose(file);
    return true;
}

void ScriptedFileDialogs::clear()
{
    m_answers.clear();
    m_requests.clear();
}

ScriptedFileDialogs& scriptedFileDialogs()
{
    static ScriptedFileDialogs* s_scripted = new ScriptedFileDialogs(); // lives to the end of the process
    return *s_scripted;
}

void setFileDialogProvider(PlatformFileDialogs* provider) { s_provider = provider; }

PlatformFileDialogs* fileDialogProvider()
{
    // Asked at every call, so the environment variable decides anew for each dialog.
    if (PlatformFileDialogs* scripted = scriptedIfAsked())
        return scripted;
    return s_provider;
}

TWideString selectFolder(const char16_t* startFolder)
{
    tFileDialogRequest request;
    request.kind = tFileDialogRequest::Folder;
    if (startFolder)
        request.startFolder = TWideString(startFolder);
    return runDialog(request);
}

TAnsiString selectFolderAnsi() { return selectFolder(nullptr).toAnsi(); }

TWideString selectOpenFileWithFilter(const char16_t* filterBlock)
{
    tFileDialogRequest request;
    request.kind = tFileDialogRequest::Open;
    request.filters = filtersOfBlock(filterBlock);
    return runDialog(request);
}

TWideString selectOpenFile(TWideStrings items)
{
    tFileDialogRequest request;
    request.kind = tFileDialogRequest::Open;
    // (description, pattern) pairs; an odd last item has no pattern.
    for (int i = 0; i + 1 < items.count(); i += 2)
        request.filters.emplace_back(items[i], items[i + 1]);
    return runDialog(request);
}

TWideString selectSaveCsvFile(const char16_t* initialName)
{
    tFileDialogRequest request;
    request.kind = tFileDialogRequest::Save;
    request.confirmOverwrite = true;
    if (initialName)
        request.initialName = TWideString(initialName);
    request.filters.emplace_back(TWideString().fromUtf8("csv文件(*.csv)"), TWideString(u"*.csv"));
    request.filters.emplace_back(TWideString().fromUtf8("所有文件(*.*)"), TWideString(u"*.*"));
    TWideString chosen = runDialog(request);
    // The empty check keeps a cancel from turning into the path ".csv". "/tmp/list" becomes
    // "/tmp/list.csv", while "/tmp/list.txt" stays as it is.
    if (!chosen.isEmpty() && !hasExtension(chosen))
        chosen.append(u".csv", 4);
    return chosen;
}

} // namespace kelm
