#pragma once
// File, path and shell utilities of the base library.
//
// Linux: the only separator of real paths is '/'; '\' and ':' are ordinary
// name characters. Path identity is exact (case-sensitive); extension and
// pattern matching fold ASCII letters only. UTF-16 paths are turned into the
// file-name bytes losslessly (fileNameToBytes), so the file that was listed is
// the file that is opened. Narrow paths are the file-name bytes themselves.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "zarn_common/zarn_defs.h"

class TAnsiString;
class TWideString;
struct timespec;

// Facts of one directory entry. Times are FILETIME values (100 ns since
// 1601-01-01 UTC).
struct tfileinfo {
    int32_t kind { 0 }; // 1 file, 2 folder
    int64_t size { 0 };
    zarn_filetime lastAccessTime { 0 };
    zarn_filetime lastWriteTime { 0 };
    zarn_filetime creationTime { 0 };
    // The file's identity: one file reached under two paths (a hard link, a
    // bind mount) has one device and inode.
    uint64_t device { 0 };
    uint64_t inode { 0 };
};

// A folder a walk is about to enter.
struct tfolderentry {
    const char16_t* path { nullptr }; // ends with '/'
    const char* name { "" };          // its own name as file-name bytes; "" for the start folder
    int depth { 0 };                  // 0 for the start folder
    uint64_t device { 0 };
    uint64_t inode { 0 };
};

// Walk callback: 0 stops the whole search, 2 skips the rest of the current
// folder, anything else goes on.
typedef int (*tsearchcallback)(const char16_t* path, const tfileinfo& info, void* context);
typedef std::function<int(const char16_t* path, const tfileinfo& info)> tsearchfunction;
// Whether a walk enters a folder (the start folder included); false leaves it
// and everything below it out.
typedef std::function<bool(const tfolderentry& folder)> tfolderpredicate;

namespace tfileutils {

// UTF-16 path to the file-name bytes and back, losslessly; null gives "".
std::string pathBytes(const char16_t* path);
TWideString pathWide(const std::string& bytes);
// Runs of '/' become one.
std::string collapseSeparators(const std::string& path);
// A relative path prefixed with the working folder; no link is resolved.
std::string absolutePath(const std::string& path);
// $XDG_DATA_HOME and $XDG_CONFIG_HOME when absolute, else ~/.local/share and
// ~/.config; without a final '/'.
std::string dataHomeFolder();
std::string configHomeFolder();
// Percent-encoding of a path for file URIs and trash entries: every byte but
// A-Z a-z 0-9 - . _ ~ and '/' becomes %XX.
std::string percentEncodePath(const std::string& path);

// Opening a file, opening a folder and showing a file selected in the file
// manager: the actions of the installed desktop shell (tdesktopshell.h), which
// do not wait for the program they start.
void openInExplorer(const char16_t* path);
void openFolderInExplorer(const char16_t* path);
void selectInExplorer(const char16_t* path);

// Walks the start folder (or a path whose last part may hold '*'
// and '?') and calls back for every regular file whose full path matches the
// ';'-separated patterns (UTF-8; empty means "*"). Symbolic links are neither
// followed nor reported, and FIFOs, devices and sockets are skipped. Answers 1
// when a callback answered 0, else 0. `enterFolder`, when given, decides which
// folders are walked; a folder already being walked further up (a bind mount
// of an ancestor) is never entered again, whatever it answers.
int searchFiles(tsearchcallback callback, void* context, const char16_t* start, const char* patterns);
int searchFiles(const tsearchfunction& callback, const char16_t* start, const char* patterns,
                const tfolderpredicate& enterFolder = nullptr);
void listFiles(std::vector<TWideString>& out, const char16_t* folder, const char* patterns);
// The full path (upper-cased ASCII) against a pattern list as searchFiles
// prepares it (upper-cased, ';'-separated).
bool matchPatterns(const char16_t* upperPath, const char16_t* upperPatterns);

// Size of a regular file (symbolic links followed); 0 with ok false when it
// cannot be measured.
int64_t getFileSize(const char16_t* path, bool* ok = nullptr);
// 1 and the facts of the entry itself (a symbolic link is not followed); 0 when
// there is none or the path is null.
int getFileInfo(const char16_t* path, tfileinfo& info);
int getFileInfo(const char* path, tfileinfo& info);
// Whether the file can be opened for update (true when it does not exist).
bool checkFileRights(const char16_t* path);
bool checkFileRights(const char* path);
// The executable's full path.
TWideString getModuleFileName();
// Makes every missing folder of the path.
bool forceCreateDir(const char16_t* path);
bool forceCreateDir(const char* path);

// Path parts; none of them touch the disk.
const char* getFileName(const char* path);      // the first byte is never a separator
const char* extractFileName(const char* path);
const char16_t* getFileName(const char16_t* path);
TAnsiString getFileDir(const char* path);       // keeps the final '/'
TWideString getFileDir(const char16_t* path);
const char* getFileExt(const char* path);       // "a.b." gives "b."
const char16_t* getFileExt(const char16_t* path); // "a.b." gives null
// The extension of the last path component without its '.', letters a to z
// upper-cased: "x/a.jpeg" gives "JPEG"; "a", "a." and "x.y/a" give "".
TWideString upperExtension(const char16_t* path);
TAnsiString getFileDrive(const char* path);     // drives do not exist: always empty
TWideString getFileDrive(const char16_t* path);
// The target relative to the folder of the base file; the target unchanged
// when the two have different roots; empty when an argument is null.
TAnsiString getRelativePath(const char* baseFile, const char* target);
TWideString getRelativePath(const char16_t* baseFile, const char16_t* target);
TAnsiString makeRelativePath(const TAnsiString& baseFile, const TAnsiString& target);

// The one conversion of file times: FILETIME from a timespec.
zarn_filetime fileTimeFromTimespec(const struct timespec& time);
// Facts of `name` relative to the folder `dirFd` (AT_FDCWD for a plain path);
// false when it cannot be examined. `mode` receives st_mode when given.
// Creation time: the statx birth time when the file system knows it, else ctime.
bool statEntry(int dirFd, const char* name, bool followLinks, tfileinfo& info, uint32_t* mode = nullptr);

// A regular file opened for reading: the open does not block (a FIFO or a
// device in the file's place would), the kind is checked on the descriptor,
// then the descriptor blocks again. -1 for anything else. `size` receives the
// file's size.
int openRegularFile(const char* path, int64_t* size = nullptr);
// Up to `limit` bytes from the start of a regular file; the buffer grows with
// what is there, never to the limit. False when it cannot be opened.
bool readRegularFile(const char* path, size_t limit, std::vector<uint8_t>& bytes);
// Reads until `n` bytes, the end of the file or an error, going on after a
// signal (EINTR); at `offset` for readFullyAt, which leaves the file position
// alone. The bytes read; -1 when an error came before any byte.
int64_t readFully(int fd, void* buffer, size_t n);
int64_t readFullyAt(int fd, void* buffer, size_t n, int64_t offset);

} // namespace tfileutils

// Whole files. mwriteFile replaces the file atomically (temporary file in the
// same folder, then rename) and answers size, -1 for a null or empty path, -2
// when the file cannot be created, -3 when the write fails. mreadFile answers
// the length and a malloc'd buffer (two zero bytes after the data, freed by
// the caller with free()), 0 for a null or empty path, -1 when it cannot be
// opened, -2 when it is empty, -4 when the read fails.
int64_t mwriteFile(const char16_t* path, const void* data, int64_t size);
int64_t mreadFile(const char16_t* path, char** out);
int64_t mreadFile(const char* path, char** out);

// $XDG_DATA_HOME/dulkavon/ (default ~/.local/share/dulkavon/), not created.
TWideString getCommonDataFolder();
// Processors this process may run on, asked once.
unsigned getProcessorCount();
// "error %d: %s" with errno and its text.
TAnsiString getLastErrorText();
