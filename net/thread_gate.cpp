#include "net/thread_gate.h"

namespace {

thread_local const volatile LONG* t_pGivenUp = nullptr;

} // namespace

void BindThreadToConnection(const volatile LONG* givenUp)
{
    t_pGivenUp = givenUp;
}

bool ThreadGivenUp()
{
    return t_pGivenUp && *t_pGivenUp != 0;
}
