#ifndef NET_WINSOCK_H
#define NET_WINSOCK_H

// Starts WinSock for the process, once; only version 2.2 is accepted. 1 when WinSock is
// started (now or already), 0 when it is missing or of another version.
int StartWinsock();

// Ends what StartWinsock began; nothing when it did not succeed.
void StopWinsock();

// Whether StartWinsock has succeeded and StopWinsock has not run since.
bool IsWinsockStarted();

#endif
