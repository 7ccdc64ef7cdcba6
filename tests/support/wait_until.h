#ifndef TESTS_SUPPORT_WAIT_UNTIL_H
#define TESTS_SUPPORT_WAIT_UNTIL_H

#include <windows.h>

#include <functional>

// Polls done() every pollMs until it holds or timeoutMs passed, without dispatching this
// thread's messages (PumpUntil does that for the thread whose windows are watched). True
// when done() held.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000, DWORD pollMs = 10);

#endif
