#pragma once

// Lowers the running process to the idle priority (nice 19), where it stays out of the
// user's way; true when it is there. A process already there is left as it is.
bool setIdlePriority();
