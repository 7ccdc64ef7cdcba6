#ifndef NET_LISTENING_H
#define NET_LISTENING_H

// What the network instance needs of its listening side when it shuts down: a listening
// socket with its accept thread, and the socket servers of the completion-port kit with
// their worker threads. An instance that never listens keeps all of them null.

class ListenSock
{
public:
    virtual ~ListenSock() = default;
    // Ends the accept thread and closes the listening socket; 1.
    virtual int Close() = 0;
};

class SocketServer
{
public:
    virtual ~SocketServer() = default;
    // Returns once the server has stopped.
    virtual void WaitForShutdownToComplete() = 0;
    // Frees the server's sockets, the pooled ones too.
    virtual void ReleaseSockets() = 0;
};

class WorkerThreadPool
{
public:
    virtual ~WorkerThreadPool() = default;
    // Returns once every worker thread has ended by itself; no limit, nothing forced.
    virtual void WaitForShutdownToComplete() = 0;
};

#endif
