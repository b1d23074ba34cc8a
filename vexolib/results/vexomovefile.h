#pragma once
// Moving one file without ever replacing another: the moves of the result
// operations. Linux has no MoveFileW: a plain rename() would silently
// destroy an existing target, so the move is renameat2(RENAME_NOREPLACE),
// and across file systems a checked copy (data synced, write time kept)
// before the source is unlinked. Paths are file-name bytes.

#include <string>

enum tmoveresult {
    mrMoved = 0,
    mrTargetExists = 1, // nothing changed; both files are where they were
    mrFailed = 2,       // nothing changed; the reason is in `error`
};

tmoveresult vexo_moveFile(const std::string& source, const std::string& target, std::string* error = nullptr);

// Test seam: replaces the rename step (renameat2 with RENAME_NOREPLACE), for
// example by one that fails with EXDEV. Answers 0 or -1 with errno set, like
// the call it replaces. Null restores the real call.
typedef int (*trenamenoreplace)(const char* source, const char* target);
void vexo_setRenameForTesting(trenamenoreplace rename);
