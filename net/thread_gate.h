#ifndef NET_THREAD_GATE_H
#define NET_THREAD_GATE_H

#include <windows.h>

// A waiting disconnect gives a connection's threads a bounded time to end; a thread stuck
// in a notification by then is given up, not terminated, and the instance's owner may free
// the notification object as soon as the disconnect (or VNetExit) has returned. What such
// a thread still runs once the notification returns must not reach that object again: no
// further dispatch, no reference change, no reply.
//
// Each thread of a connection binds itself to its connection's given-up flag; code that
// carries on after calling a notification operation asks ThreadGivenUp() first. Threads
// that belong to no connection are never given up.

// Binds the calling thread to a connection's flag; null unbinds it.
void BindThreadToConnection(const volatile LONG* givenUp);

// True when the calling thread's connection has given it up.
bool ThreadGivenUp();

#endif
