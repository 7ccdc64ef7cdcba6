#ifndef ADMIN_MESSAGES_H
#define ADMIN_MESSAGES_H

#include "admin/records.h"
#include "net/params.h"

#include <cstdint>

// The callId values of the server's one-way messages on the admin connection. 1003, 1005
// and 1010 exist but carry nothing for this client.
enum AdminMessageId : uint32_t
{
    MsgDump = 1001,
    Msg1002 = 1002,
    MsgLine = 1004,
    Msg1006 = 1006,
    Msg1007 = 1007,
    MsgUser1008 = 1008,
    MsgUser1009 = 1009,
    MsgUser1011 = 1011
};

// Parameter 0 of MsgDump.
enum DumpPhase : int32_t
{
    DumpBegin = 0,
    DumpEntry = 1,
    DumpEnd = 2
};

// Dump type (parameter 1 of MsgDump) whose entries are line records; every other type
// carries client records.
const int32_t DumpTypeLines = 3;

// Decodes one one-way message into its record and hands it to the matching notification
// operation of target (the admin connection, or a test double with the same operations).
// Unknown ids and dump phases are ignored without reading a parameter. The record lives
// until the operation returns.
template <class Target>
void DispatchAdminMessage(uint32_t callId, const VNetCallParams& params, Target& target)
{
    switch (callId) {
    case MsgDump: {
        const int32_t phase = params.GetInt(0, 0);
        const int32_t type = params.GetInt(1, 0);
        if (phase == DumpBegin) {
            target.OnDumpBegin(type);
        } else if (phase == DumpEnd) {
            target.OnDumpEnd(type);
        } else if (phase == DumpEntry && type == DumpTypeLines) {
            LineRecord record;
            record.Read(params, 2);
            target.OnDumpLine(&record);
        } else if (phase == DumpEntry) {
            VConClientInfo record;
            record.ReadFromDump(params);
            target.OnDumpClient(type, &record);
        }
        break;
    }
    case Msg1002:
        target.OnMessage1002(params.GetInt(0, 0), params.GetInt(1, 0));
        break;
    case MsgLine: {
        LineRecord record;
        record.Read(params, 0);
        target.OnMessage1004(&record);
        break;
    }
    case Msg1006: {
        Message1006Record record;
        uint32_t index = 0;
        record.ReadFromParams(index, params);
        target.OnMessage1006(&record);
        break;
    }
    case Msg1007:
        target.OnMessage1007();
        break;
    case MsgUser1008:
    case MsgUser1009:
    case MsgUser1011: {
        UserRecord record;
        record.ReadFromParams(params);
        if (callId == MsgUser1008) {
            target.OnUserMessage1008(&record);
        } else if (callId == MsgUser1009) {
            target.OnUserMessage1009(&record);
        } else {
            target.OnUserMessage1011(&record);
        }
        break;
    }
    default:
        break;
    }
}

#endif
