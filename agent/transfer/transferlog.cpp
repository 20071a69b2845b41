/*
 * Defines lcTransfer, the logging category the transfer code logs under.
 */
#include "agent/transfer/transferlog.h"

Q_LOGGING_CATEGORY(lcTransfer, "vorn.transfer")
