#pragma once
// Helpers of the file, stream, list, CSV, trash and settings tests: a private
// temporary folder and running an oracle program with an argument vector.

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempfolder.h"
#include "support/testprocess.h"
#include "zarn_common/tansistring.h"
#include "zarn_common/tcharset.h"
#include "zarn_common/twidestring.h"

namespace filestest {

using testsupport::fromHex;
using testsupport::toHex;

struct tprogramresult {
    int exitCode { -1 };
    std::string output;
};

// Runs argv[0] from PATH with no shell, feeding `input` and collecting
// stdout; stderr stays the test's own.
inline tprogramresult runProgram(const std::vector<std::string>& args, const std::string& input = std::string())
{
    tprogramresult result;
    testsupport::tchildio io;
    io.input = &input;
    io.output = &result.output;
    io.showErrors = true;
    result.exitCode = testsupport::runChild(args, io);
    return result;
}

inline bool programExists(const char* name) { return testsupport::haveProgram(name); }

using ttempfolder = testsupport::tempFolder;

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline TWideString wide(const std::string& bytes) { return fileNameToWide(bytes.c_str(), static_cast<int>(bytes.size())); }

inline std::string bytesOf(const char16_t* text)
{
    const TAnsiString b = fileNameToBytes(text, -1);
    return std::string(b.c_str(), static_cast<size_t>(b.length()));
}

inline std::string bytesOf(const TWideString& text) { return bytesOf(text.c_str()); }

} // namespace filestest
