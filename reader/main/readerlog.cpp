#include "reader/main/readerlog.h"
