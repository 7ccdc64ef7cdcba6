#include "net/thread_gate.h"

namespace {

// The stand word: the place in the low two bits, the exit's bit above them, and above that
// a count of the handlers entered, so that a thread that left a handler and entered the
// next one is never taken for one stuck in the first.
const LONG kIdle = 0;
const LONG kInside = 1;
const LONG kBusy = 2;
const LONG kPlace = 3;
const LONG kOff = 4;
const ULONG kEntered = 8;

thread_local VNetThreadStand* t_pStand = nullptr;
ThreadStepSeam volatile g_pfnStepSeam = nullptr;

LONG Place(LONG stand)
{
    return stand & kPlace;
}

} // namespace

bool VNetThreadStand::Move(LONG place)
{
    for (;;) {
        LONG now = m_lStand;
        if (now & kOff) {
            // Only the thread itself writes once the exit has: its last step, to nothing held.
            InterlockedExchange(&m_lStand, (now & ~kPlace) | kIdle);
            return false;
        }
        ULONG next = static_cast<ULONG>(now & ~kPlace) | static_cast<ULONG>(place);
        if (place == kInside)
            next += kEntered;
        if (InterlockedCompareExchange(&m_lStand, static_cast<LONG>(next), now) == now)
            return true;
    }
}

bool VNetThreadStand::EnterHandler()
{
    return Move(kInside);
}

bool VNetThreadStand::CarryOn()
{
    if (!Move(kBusy))
        return false;
    if (ThreadStepSeam seam = g_pfnStepSeam)
        seam(*this);
    return true;
}

void VNetThreadStand::HoldNothing()
{
    Move(kIdle);
}

void VNetThreadStand::Mark()
{
    m_lMark = m_lStand;
}

bool VNetThreadStand::GiveUp()
{
    LONG now;
    do {
        now = m_lStand;
    } while (InterlockedCompareExchange(&m_lStand, now | kOff, now) != now);
    return (now == m_lMark && Place(now) == kInside) || Place(now) == kIdle;
}

bool VNetThreadStand::HasLetGo() const
{
    return Place(m_lStand) == kIdle;
}

bool VNetThreadStand::IsOff() const
{
    return (m_lStand & kOff) != 0;
}

void BindThreadToConnection(VNetThreadStand* stand)
{
    t_pStand = stand;
}

bool ThreadEntersHandler()
{
    return !t_pStand || t_pStand->EnterHandler();
}

bool ThreadCarriesOn()
{
    return !t_pStand || t_pStand->CarryOn();
}

void ThreadHoldsNothing()
{
    if (t_pStand)
        t_pStand->HoldNothing();
}

void SetThreadStepSeam(ThreadStepSeam seam)
{
    g_pfnStepSeam = seam;
}
