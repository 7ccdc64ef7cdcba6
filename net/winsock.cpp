/*
 * Starts and stops WinSock 2.2 through the platform layer, keeping success in one flag that makes
 * later StartWinsock calls return 1 at once.
 */
#include "net/winsock.h"

#include "net/platform.h"

namespace {

volatile LONG g_bWinsockStarted = 0;

int StartWinsockOnce()
{
    WSADATA data;
    if (Platform().WsaStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    if (LOBYTE(data.wVersion) == 2 && HIBYTE(data.wVersion) == 2) {
        g_bWinsockStarted = 1;
        return 1;
    }
    // The startup succeeded with another version, so WsaCleanup balances it before 0 is returned.
    Platform().WsaCleanup();
    return 0;
}

} // namespace

int StartWinsock()
{
    if (g_bWinsockStarted)
        return 1;
    try {
        return StartWinsockOnce();
    } catch (...) {
        return 0;
    }
}

void StopWinsock()
{
    if (!g_bWinsockStarted)
        return;
    Platform().WsaCleanup();
    g_bWinsockStarted = 0;
}

bool IsWinsockStarted()
{
    return g_bWinsockStarted != 0;
}
