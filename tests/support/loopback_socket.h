#ifndef TESTS_SUPPORT_LOOPBACK_SOCKET_H
#define TESTS_SUPPORT_LOOPBACK_SOCKET_H

#include <winsock2.h>

// Plain sockets on 127.0.0.1 for the test peers.

// A socket listening on a free port of 127.0.0.1, and the port; INVALID_SOCKET (port 0)
// when it cannot listen.
SOCKET ListenOnLoopback(int& port);
// A socket connected to 127.0.0.1:port, or INVALID_SOCKET.
SOCKET ConnectToLoopback(int port);
// Whether the socket can be read (or accept) within ms.
bool Readable(SOCKET socket, DWORD ms);

#endif
