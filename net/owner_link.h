#ifndef NET_OWNER_LINK_H
#define NET_OWNER_LINK_H

#include "net/sync.h"
#include "net/unknown.h"

class VNet;

// The one way in which a connection, and a Connect on its way, reach their network
// instance. The instance cuts the link as its exit ends and when it is destroyed: from
// then on nothing reaches the instance through it, so the owner may free the instance
// while threads that hold the link still run (a connection's given-up threads, a Connect
// stuck in the name lookup). Each holder keeps a reference to the link itself.
class VNetOwnerLink : public VUnknown
{
public:
    explicit VNetOwnerLink(VNet* net) : m_pNet(net) {}

    // The instance, reachable for as long as the scope lives; null once the link is cut.
    // Scopes on one link take turns, so keep them short.
    class Scope
    {
    public:
        explicit Scope(VNetOwnerLink* link) : m_lock(link->m_csLink), m_pNet(link->m_pNet) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        explicit operator bool() const { return m_pNet != nullptr; }
        VNet* operator->() const { return m_pNet; }

    private:
        ScopedLock m_lock;
        VNet* m_pNet;
    };

    // Waits for the scopes open now; no scope reaches the instance afterwards.
    void Cut()
    {
        ScopedLock lock(m_csLink);
        m_pNet = nullptr;
    }

private:
    VCriticalSection m_csLink;
    VNet* m_pNet;
};

#endif
