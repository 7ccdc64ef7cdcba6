#ifndef ADMIN_STATISTICS_H
#define ADMIN_STATISTICS_H

#include <cstdint>
#include <list>
#include <string>

class VNetCallParams;

// One service of the server's statistics document. The counts stay text as the server
// wrote them.
struct ServiceStatEntry
{
    std::wstring service;
    std::wstring serviceuiname;
    int32_t servicestate = 0;
    std::wstring active;
    std::wstring count;
    std::wstring licenses;
};

// The services of one statistics reply, in document order.
class ServiceStatList : public std::list<ServiceStatEntry>
{
public:
    // Appends the entries of the statistics XML in parameter 1 of a reply to request 16.
    void LoadFromReply(const VNetCallParams& reply);

    // Appends one entry per "entry" element of a "statistics" document. The list is not
    // emptied first; a text that is not such a document adds nothing.
    void ParseStatisticsXml(const std::string& text);
};

#endif
