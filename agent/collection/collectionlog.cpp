#include "agent/collection/collectionlog.h"
