/*
 * Plain blocking WinSock helpers for test peers, all on 127.0.0.1. ListenOnLoopback lets the
 * system choose a free port and reports it back, ConnectToLoopback dials a port, and Readable
 * waits on one socket with select.
 */
#include "tests/support/loopback_socket.h"

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

} // namespace

SOCKET ListenOnLoopback(int& port)
{
    // The port is 0 on every failure path and is set only once getsockname has succeeded.
    port = 0;
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int size = sizeof(address);
    // Binding port 0 has the system choose a port, and getsockname reads the chosen one back; the
    // backlog of 1 is enough for a single peer.
    if (socket == INVALID_SOCKET ||
        bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(socket, 1) != 0 ||
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket != INVALID_SOCKET)
            closesocket(socket);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return socket;
}

SOCKET ConnectToLoopback(int port)
{
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(port);
    if (socket != INVALID_SOCKET &&
        connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(socket);
        socket = INVALID_SOCKET;
    }
    return socket;
}

bool Readable(SOCKET socket, DWORD ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    // The timeout is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval wait = {static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    // WinSock ignores select's first argument, and zero on timeout or a negative value on error
    // both read as false.
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}
