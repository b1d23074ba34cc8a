#pragma once
// Records the text of the last failed statement in the log ("zarn.lasterr").

void setLastError(const char* text);
