#include "CppSQLite/setlasterror.h"

#include "zarn_common/mlog.h"

// The error number the original platform's last-error slot received.
static const int kLastErrorNumber = 18;

void setLastError(const char* text)
{
    if (text)
        MLOG_E("zarn.lasterr", "setLastError:%d,text:%.1023s", kLastErrorNumber, text);
    else
        MLOG_E("zarn.lasterr", "setLastError:%d", kLastErrorNumber);
}
