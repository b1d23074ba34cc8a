#include "zarn_common/zarn_defs.h"
