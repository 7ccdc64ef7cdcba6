#ifndef NET_THREAD_GATE_H
#define NET_THREAD_GATE_H

#include <windows.h>

#include <atomic>

// A waiting disconnect gives a connection's threads a bounded time to end; a thread that
// has not ended by then is given up, not terminated, and the instance's owner may free the
// notification object as soon as the disconnect (or VNetExit) has returned. What such a
// thread still runs must not reach that object again: no further dispatch, no reference
// change, no reply.
//
// So each thread of a connection keeps its stand towards the notification object, and
// moves it itself, each move one compare-exchange: inside a handler (code of the object's
// class, which may hang), busy (the library's own code at work on the object), or holding
// nothing. Giving the thread up moves it once and calls it off: the step it takes next
// fails, and from then on it holds nothing. A waiting disconnect leaves a thread that
// stayed inside one handler through its grace where it is; any other thread that holds
// something is waited for until that step, at most one thread-end time-out (never the
// thread that runs the exit itself), and so is one stuck in a handler when the exit's
// sweep of connections still registered gives it up, with no grace. Taken within that
// time, the step leaves the thread touching nothing that the owner may free once the exit
// returns. Whether a thread may touch the object after a handler is therefore decided by
// the same atomic step that the exit races with, never by a flag read earlier.
class VNetThreadStand
{
public:
    VNetThreadStand() : m_lStand(0), m_lMark(0) {}
    VNetThreadStand(const VNetThreadStand&) = delete;
    VNetThreadStand& operator=(const VNetThreadStand&) = delete;

    // The thread's steps; false once the exit has given it up or called it off, and from
    // then on the thread holds nothing it may touch.
    bool EnterHandler();
    bool CarryOn();
    void HoldNothing();

    // The exit notes where the thread stands as its grace begins.
    void Mark();
    // Gives the thread up. True when the exit need not wait for it: it stayed inside one
    // handler since Mark, or holds nothing; else it finishes the step it is in first.
    bool GiveUp();
    // A thread called off has taken its last step.
    bool HasLetGo() const;
    // GiveUp has run.
    bool IsOff() const;
    // The calling thread is the one that keeps this stand.
    bool IsCallers() const;

private:
    bool Move(LONG place);

    std::atomic<LONG> m_lStand;
    std::atomic<LONG> m_lMark;
};

// Binds the calling thread to its stand in a connection; null unbinds it. The steps below
// act on the bound stand; a thread that belongs to no connection is never given up.
void BindThreadToConnection(VNetThreadStand* stand);

// Before the thread calls a handler of the notification object.
bool ThreadEntersHandler();
// As a handler returns, and wherever the library's own code goes on with the object.
bool ThreadCarriesOn();
// Once the thread has dropped what it held of the object.
void ThreadHoldsNothing();

// Calls a handler between the two steps; false when the thread must leave the object
// alone afterwards, the handler perhaps not run.
template <class Handler> bool CallHandler(Handler handler)
{
    if (!ThreadEntersHandler())
        return false;
    handler();
    return ThreadCarriesOn();
}

// For tests: runs on a bound thread after each step that lets it carry on, before it does.
typedef void (*ThreadStepSeam)(const VNetThreadStand& stand);
void SetThreadStepSeam(ThreadStepSeam seam);

#endif
