/*
 * Starts the process's logger pointer at a file-local logger that writes nothing.
 */
#include "net/logger.h"

namespace {

VDummyLogger g_dummyLogger;

} // namespace

VLoggerInterface* g_pLogger = &g_dummyLogger;
