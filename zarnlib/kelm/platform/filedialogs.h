#pragma once
// The file and folder dialogs: four plain functions that ask the user for a
// folder, a file to open or a CSV file to save and answer the chosen path,
// empty when the user cancels. They go through the installed provider (the
// X11 port installs one over zenity); $KELM_FILE_DIALOGS=scripted puts a
// scripted provider in its place that answers from a queue (tests), or from
// the lines of a file with "scripted:<file>". Paths are UTF-16 without a
// length limit; file-name bytes come back losslessly. UI thread only.

#include <deque>
#include <utility>
#include <vector>

#include "zarn_common/tansistring.h"
#include "zarn_common/twidestring.h"

class TWideStrings;

namespace kelm {

// What one dialog asks for.
struct tFileDialogRequest {
    enum tKind { Folder, Open, Save };
    tKind kind { Open };
    TWideString startFolder;
    // (description, patterns separated by ';'), shown in this order; empty:
    // every file.
    std::vector<std::pair<TWideString, TWideString>> filters;
    TWideString initialName;
    bool confirmOverwrite { false };
};

class PlatformFileDialogs {
public:
    virtual ~PlatformFileDialogs() = default;
    // Shows the dialog; false when the user cancelled (or it could not be
    // shown), else true with the path chosen.
    virtual bool run(const tFileDialogRequest& request, TWideString& chosen) = 0;
};

// Answers from a queue, a path or a cancel each; an empty queue cancels.
// Every request is kept for the test to read.
class ScriptedFileDialogs : public PlatformFileDialogs {
public:
    struct tAnswer {
        bool cancelled { false };
        TWideString path;
    };
    bool run(const tFileDialogRequest& request, TWideString& chosen) override;
    void pushAnswer(const TWideString& path) { m_answers.push_back(tAnswer { false, path }); }
    void pushCancel() { m_answers.push_back(tAnswer { true, TWideString() }); }
    // Reads one answer a line ("<cancel>" cancels); false when unreadable.
    bool loadAnswers(const char* fileName);
    const std::vector<tFileDialogRequest>& requests() const { return m_requests; }
    void clear();

private:
    std::deque<tAnswer> m_answers;
    std::vector<tFileDialogRequest> m_requests;
};

// The provider the platform offers (not owned; null: none). The scripted
// one is chosen over it while $KELM_FILE_DIALOGS says so.
void setFileDialogProvider(PlatformFileDialogs* provider);
PlatformFileDialogs* fileDialogProvider();
// The scripted provider (made on first use).
ScriptedFileDialogs& scriptedFileDialogs();

// A folder chosen by the user, or empty.
TWideString selectFolder(const char16_t* startFolder);
// selectFolder with no start folder, in the ANSI character set.
TAnsiString selectFolderAnsi();
// One existing file; filterBlock: (description NUL pattern NUL)... NUL, or
// null or empty for every file.
TWideString selectOpenFileWithFilter(const char16_t* filterBlock);
// items in pairs (description, patterns joined by ';'); empty: no filter.
TWideString selectOpenFile(TWideStrings items);
// The CSV file to write (overwriting asks first); ".csv" is added when the
// name has no extension.
TWideString selectSaveCsvFile(const char16_t* initialName);

} // namespace kelm
