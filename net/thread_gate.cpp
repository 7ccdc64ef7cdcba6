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
std::atomic<ThreadStepSeam> g_pfnStepSeam{nullptr};

LONG Place(LONG stand)
{
    return stand & kPlace;
}

} // namespace

bool VNetThreadStand::Move(LONG place)
{
    LONG now = m_lStand.load(std::memory_order_acquire);
    for (;;) {
        // Once the exit has called the thread off, its only move is its last step, to
        // nothing held.
        const bool off = (now & kOff) != 0;
        ULONG next = static_cast<ULONG>(now & ~kPlace) | static_cast<ULONG>(off ? kIdle : place);
        if (!off && place == kInside)
            next += kEntered;
        if (m_lStand.compare_exchange_weak(now, static_cast<LONG>(next), std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            return !off;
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
    if (ThreadStepSeam seam = g_pfnStepSeam.load(std::memory_order_acquire))
        seam(*this);
    return true;
}

void VNetThreadStand::HoldNothing()
{
    Move(kIdle);
}

void VNetThreadStand::Mark()
{
    m_lMark.store(m_lStand.load(std::memory_order_acquire), std::memory_order_release);
}

bool VNetThreadStand::GiveUp()
{
    // A second exit may give the thread up again; the exit's bit is not where it stands.
    const LONG now = m_lStand.fetch_or(kOff, std::memory_order_acq_rel) & ~kOff;
    const LONG mark = m_lMark.load(std::memory_order_acquire) & ~kOff;
    return (now == mark && Place(now) == kInside) || Place(now) == kIdle;
}

bool VNetThreadStand::HasLetGo() const
{
    return Place(m_lStand.load(std::memory_order_acquire)) == kIdle;
}

bool VNetThreadStand::IsOff() const
{
    return (m_lStand.load(std::memory_order_acquire) & kOff) != 0;
}

bool VNetThreadStand::IsCallers() const
{
    return t_pStand == this;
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
    g_pfnStepSeam.store(seam, std::memory_order_release);
}
