#include "tests/support/served_statistics.h"

#include <cstdio>

namespace {

// One service as the document shows it, apart from its active count.
struct ServedService
{
    const char* service;
    const char* uiName; // UTF-8
    int state;
    int count;
    int licenses;
};

const ServedService kNamed[] = {
    {"tapi", "TAPI Lines", 1, 48, 64},      {"clients", "Client Sessions", 1, 30, 50},
    {"routing", "Call Routing", 1, 12, 20}, {"voicemail", "Voice Mail Z\xC3\xBCrich", 1, 8, 10},
    {"fax", "Fax Gateway", 3, 4, 4},        {"conference", "Conference Bridge", 0, 6, 10},
    {"presence", "Presence", 1, 40, 50},    {"journal", "Call Journal", 2, 2, 5},
};
const int kNamedCount = sizeof(kNamed) / sizeof(kNamed[0]);
// The voice mail service goes from green to yellow and back every this many replies, so
// that a state bullet changes too.
const unsigned kStateFlipRounds = 8;

// Goes up from 0 to top and down again, one step per round.
int Wave(unsigned phase, int top)
{
    if (top <= 0)
        return 0;
    const int step = static_cast<int>(phase % static_cast<unsigned>(2 * top));
    return step <= top ? step : 2 * top - step;
}

void AppendEntry(std::string& out, const ServedService& entry, int active)
{
    char numbers[128];
    std::snprintf(numbers, sizeof(numbers),
                  "\" servicestate=\"%d\" active=\"%d\" count=\"%d\" licenses=\"%d\"/>", entry.state, active,
                  entry.count, entry.licenses);
    out += "<entry service=\"";
    out += entry.service;
    out += "\" serviceuiname=\"";
    out += entry.uiName;
    out += numbers;
}

} // namespace

ServedStatistics::ServedStatistics(int services) : m_nServices(services) {}

void ServedStatistics::SetServices(int services)
{
    m_nServices = services;
}

std::string ServedStatistics::NextDocument()
{
    const unsigned round = m_nRound++;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><statistics>";
    for (int i = 0; i < m_nServices; ++i) {
        char service[32];
        char uiName[32];
        ServedService entry = {service, uiName, i % 4, 5 + i % 20, 5 + i % 20 + i % 7};
        if (i < kNamedCount) {
            entry = kNamed[i];
            if (i == 3 && (round / kStateFlipRounds) % 2 == 1)
                entry.state = 2;
        } else {
            std::snprintf(service, sizeof(service), "service%d", i + 1);
            std::snprintf(uiName, sizeof(uiName), "Service %04d", i + 1);
        }
        // Stopped and failed services have nothing active.
        const bool idle = entry.state == 0 || entry.state == 3;
        const int active = idle ? 0 : Wave(round + static_cast<unsigned>(i) * 7u, entry.count);
        AppendEntry(out, entry, active);
    }
    out += "</statistics>";
    return out;
}
