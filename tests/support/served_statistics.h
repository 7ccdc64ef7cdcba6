#ifndef TESTS_SUPPORT_SERVED_STATISTICS_H
#define TESTS_SUPPORT_SERVED_STATISTICS_H

#include <string>

// The statistics document that the stand-in server sends for request 16: a few named
// services (more get numbered names), every state from 0 to 3 among them, and counts
// that move with every reply, so that a watcher's list visibly changes. Display names are
// unique also without regard to letter case.
class ServedStatistics
{
public:
    explicit ServedStatistics(int services);

    void SetServices(int services);
    int Services() const { return m_nServices; }

    // The document of the next reply (UTF-8).
    std::string NextDocument();

private:
    int m_nServices;
    unsigned m_nRound = 0;
};

#endif
