#include "net/framing.h"

#include "net/connection.h"
#include "net/message.h"
#include "net/params.h"
#include "net/thread_gate.h"
#include "net/unknown.h"
#include "net/winsock.h"
#include "tests/support/dialog_like_net.h"
#include "tests/support/hold_point.h"
#include "tests/support/loopback_net.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The framing as the admin client uses it, noting the peer's one-way messages. While held,
// a one-way message or a request keeps the receiver inside its handler, as one stuck in
// user code.
class NotingFraming : public VNetFraming
{
public:
    void OnCall(DWORD callId, VNetCallParams& params) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::to_string(callId) + ":" + params.GetStringA(0));
        }
        m_handler.Stop();
    }
    void OnRequest(DWORD, VNetCallParams&, VNetCallParams&) override { m_handler.Stop(); }
    void Hold() { m_handler.Close(); }
    bool WaitForHeld(DWORD timeout) { return m_handler.WaitForArrival(timeout); }
    void LetGo() { m_handler.LetGo(); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    bool WaitForCalls(size_t count, DWORD timeout)
    {
        return WaitUntil([&] { return Calls().size() >= count; }, timeout, 5);
    }

private:
    HoldPoint m_handler{30000, true};
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The framing over a real connection to the loopback peer.
class FramingOverTcp : public LoopbackFixture<NotingFraming>
{
protected:
    void SetUp() override
    {
        LoopbackFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(ConnectToPeer(), 0);
        ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    }
};

TEST_F(FramingOverTcp, ACallGetsThePeersReply)
{
    m_peer.SetReply(16, {PeerInt(5), std::string("<statistics/>", 14)});
    VNetCallParams in;
    int value = 239;
    in.SetParam(0, &value, sizeof(value));
    VNetCallParams out;

    EXPECT_EQ(m_pNotify->Call(16, in, &out), 0);
    EXPECT_EQ(out.GetInt(0, -1), 5);
    EXPECT_EQ(out.GetStringA(1), "<statistics/>");
    std::vector<PeerMessage> requests = m_peer.Messages();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 2u);
    EXPECT_EQ(requests[0].requestId, 0u);
    EXPECT_EQ(requests[0].callId, 16u);
    EXPECT_EQ(requests[0].params, PeerParams{PeerInt(239)});
    EXPECT_EQ(m_peer.BadFrames(), 0);
}

TEST_F(FramingOverTcp, ThePeersRequestIsAnsweredWithAnEmptyReply)
{
    PeerMessage request;
    request.reserved = 77;
    request.kind = 2;
    request.requestId = 9;
    request.callId = 5;
    ASSERT_TRUE(m_peer.SendMessage(request));
    ASSERT_TRUE(m_peer.WaitForMessages(1, 5000));
    PeerMessage reply = m_peer.Messages()[0];
    EXPECT_EQ(reply.reserved, 77u);
    EXPECT_EQ(reply.kind, 3u);
    EXPECT_EQ(reply.requestId, 9u);
    EXPECT_EQ(reply.callId, 5u);
    EXPECT_TRUE(reply.params.empty());
}

TEST_F(FramingOverTcp, OneWayMessagesArriveThroughGarbageAndBrokenFrames)
{
    std::string broken = EncodePeerFrame(PeerMessage());
    broken[3] = 0x11;
    ASSERT_TRUE(m_peer.SendCall(1001, {std::string("one", 4)}));
    ASSERT_TRUE(m_peer.SendGarbage(5000));
    ASSERT_TRUE(m_peer.SendBytes(broken));
    ASSERT_TRUE(m_peer.SendCall(1002, {std::string("two", 4)}));
    ASSERT_TRUE(m_pNotify->WaitForCalls(2, 5000));
    EXPECT_EQ(m_pNotify->Calls(), (std::vector<std::string>{"1001:one", "1002:two"}));
}

TEST_F(FramingOverTcp, ACallIsWokenWhenThePeerCloses)
{
    m_peer.SetReply(7, {std::string("never", 6)});
    m_peer.SetStalled(true);
    std::thread closer([&] {
        if (m_peer.WaitForMessages(1, 5000))
            m_peer.CloseMidFrame(PeerMessage());
    });
    VNetCallParams in;
    VNetCallParams out;
    DWORD start = GetTickCount();
    int result = m_pNotify->Call(7, in, &out);
    DWORD took = GetTickCount() - start;
    closer.join();

    EXPECT_NE(result, 0) << "a call that got no reply failed";
    EXPECT_LT(took, 5000u) << "woken by the end of the connection, not by its time-out";
    EXPECT_EQ(out.GetCount(), 0u);
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

TEST_F(FramingOverTcp, ACallWaitingToBeSentFailsAtOnceWhenThePeerCloses)
{
    // The receiver is held in a handler, so the closing connection waits for it to end.
    m_pNotify->Hold();
    ASSERT_TRUE(m_peer.SendCall(1001, {}));
    ASSERT_TRUE(m_pNotify->WaitForHeld(5000));
    // A block larger than the socket takes is being written, and the call's frame queues
    // behind it.
    m_peer.SetReading(false);
    const std::string filler(32 * 1024 * 1024, 'f');
    VNetMessageOut* block = new VNetMessageOut(false);
    ASSERT_EQ(block->SetData(filler.data(), static_cast<int>(filler.size())), 0);
    VNetConInterface* connection = m_pNotify->GetConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->Send(block), 0);
    Release(connection);

    std::thread closer([&] {
        Sleep(500);
        m_peer.Close();
    });
    DWORD start = GetTickCount();
    int result = m_pNotify->Call(16, VNetCallParams(), nullptr);
    DWORD took = GetTickCount() - start;
    closer.join();
    m_pNotify->LetGo();

    EXPECT_NE(result, 0);
    EXPECT_LT(took, 3000u) << "failed at the close, not after the send time-out of 5000 ms";
    EXPECT_TRUE(m_pNet->WaitForNoConnections(5000));
}

TEST_F(FramingOverTcp, TheNextConnectionDoesNotWaitForAGivenUpReceiver)
{
    // A connection takes the thread-end time-out when it is made.
    ASSERT_EQ(m_pNet->Disconnect(nullptr, true, nullptr), 0);
    m_pNet->m_dwThreadEndTimeout = 300;
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 5000));
    m_pNotify->Hold();
    PeerMessage first;
    first.kind = 1;
    first.callId = 1001;
    PeerMessage second = first;
    second.callId = 1002;
    // Both in one chunk: the receiver is held in the first, with the second still to read.
    ASSERT_TRUE(m_peer.SendBytes(EncodePeerFrame(first) + EncodePeerFrame(second)));
    ASSERT_TRUE(m_pNotify->WaitForHeld(5000));
    EXPECT_EQ(m_pNet->Disconnect(nullptr, true, nullptr), 0);
    EXPECT_TRUE(m_pNet->Traced("WaitForRelease_Abandon Receiver"));

    // The reconnect runs on a thread of its own so that a framing that makes it wait for
    // the held receiver fails this test instead of hanging it.
    HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int result = -1;
    std::thread reconnect([&] {
        result = ConnectToPeer();
        SetEvent(connected);
    });
    bool prompt = WaitForSingleObject(connected, 3000) == WAIT_OBJECT_0;
    VNetCallParams out;
    int call = -1;
    if (prompt && m_peer.WaitForAccepted(3, 5000)) {
        m_peer.SetReply(16, {PeerInt(5)});
        call = m_pNotify->Call(16, VNetCallParams(), &out);
    }
    m_pNotify->LetGo();
    reconnect.join();
    CloseHandle(connected);

    ASSERT_TRUE(prompt) << "the next connection attached while the given-up receiver was still held";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(call, 0);
    EXPECT_EQ(out.GetInt(0, -1), 5);
    Sleep(200);
    EXPECT_EQ(m_pNotify->Calls(), (std::vector<std::string>{"1001:"}))
        << "what the given-up receiver had still to read is dropped";
    // The given-up receiver's reference to the framing is lost for good.
    Release(m_pNotify);
}

// A request held in its handler while its connection goes; once the handler returns, the
// reply must not go out on the connection that has taken its place.
class HeldRequest : public FramingOverTcp, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HeldRequest, IsNeverAnsweredOnTheNextConnection)
{
    bool givenUp = GetParam();
    ASSERT_EQ(m_pNet->Disconnect(nullptr, true, nullptr), 0);
    m_pNet->m_dwThreadEndTimeout = 300;
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(2, 5000));
    m_pNotify->Hold();
    PeerMessage request;
    request.kind = 2;
    request.requestId = 9;
    request.callId = 5;
    ASSERT_TRUE(m_peer.SendMessage(request));
    ASSERT_TRUE(m_pNotify->WaitForHeld(5000));

    // Given up by a waiting disconnect, or only closed: its receiver stays in the handler.
    EXPECT_EQ(m_pNet->Disconnect(nullptr, givenUp, nullptr), 0);
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(3, 5000));
    m_pNotify->LetGo();
    Sleep(300);
    EXPECT_TRUE(m_peer.Messages().empty()) << "the new connection's peer asked nothing";
    if (givenUp)
        Release(m_pNotify);
}

INSTANTIATE_TEST_SUITE_P(OldConnection, HeldRequest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "GivenUp" : "Closed");
                         });

// The monitor's end: the status dialog, at once the instance and the notification object,
// calls VNetExit and is deleted while its receiver may still be stuck in a handler.
using DialogAtExit = DialogAtExitTest;

class ReceiverGivenUpAtExit : public DialogAtExitTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ReceiverGivenUpAtExit, NeverReachesTheDialogAgain)
{
    bool freed = GetParam();
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    std::string chunk;
    for (uint32_t callId : {1001u, 1002u, 1003u}) {
        PeerMessage call;
        call.kind = 1;
        call.callId = callId;
        chunk += EncodePeerFrame(call);
    }
    m_log.HoldNext();
    ASSERT_TRUE(m_peer.SendBytes(chunk));
    ASSERT_TRUE(m_log.WaitForHeld(5000));

    EXPECT_EQ(m_pDialog->VNetExit(nullptr), 0);
    if (freed)
        m_room.Free();
    m_log.LetGo();
    EXPECT_TRUE(WaitForLiveObjects(freed ? m_lLiveAtStart : m_lLiveWithDialog, 5000))
        << "the given-up threads end";
    EXPECT_EQ(m_log.Handled(), (std::vector<std::string>{"connected", "call 1001"}))
        << "the rest of the chunk is dropped";
    if (freed) {
        EXPECT_TRUE(m_room.Untouched()) << "nothing wrote to the freed dialog";
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, ReceiverGivenUpAtExit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Freed" : "Kept");
                         });

struct PreviewCase
{
    const char* name;
    int mode;
    // Two units in one chunk.
    std::string chunk;
    // What the preview of the first one notes.
    const char* first;
    bool freed;
};

class PreviewGivenUpAtExit : public DialogAtExitTest, public ::testing::WithParamInterface<PreviewCase>
{
};

// With hand-off on, received units go through a preview first; a receiver given up while
// held there must not queue the unit on the dialog once the preview returns.
TEST_P(PreviewGivenUpAtExit, HandsNothingOff)
{
    const PreviewCase& test = GetParam();
    ASSERT_TRUE(HandOffIn(test.mode));
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_log.HoldNext();
    ASSERT_TRUE(m_peer.SendBytes(test.chunk));
    ASSERT_TRUE(m_log.WaitForHeld(5000));

    EXPECT_EQ(m_pDialog->VNetExit(nullptr), 0);
    if (test.freed)
        m_room.Free();
    m_log.LetGo();
    EXPECT_TRUE(WaitForLiveObjects(test.freed ? m_lLiveAtStart : m_lLiveWithDialog, 5000))
        << "the given-up threads end";
    EXPECT_EQ(m_log.Handled(), (std::vector<std::string>{"connected", test.first}))
        << "the rest of the chunk is dropped";
    if (test.freed) {
        EXPECT_TRUE(m_room.Untouched()) << "nothing wrote to the freed dialog";
    } else {
        ScopedLock lock(m_pDialog->m_csHandoff);
        EXPECT_TRUE(m_pDialog->m_listHandoff.empty()) << "nothing queued for the window";
    }
}

const std::string kTwoLength16Frames("\0\0\0\x06"
                                     "AB"
                                     "\0\0\0\x05"
                                     "C",
                                     11);

INSTANTIATE_TEST_SUITE_P(
    Dialog, PreviewGivenUpAtExit,
    ::testing::Values(PreviewCase{"TextLineKept", FramingText, "one\ntwo\n", "line one", false},
                      PreviewCase{"TextLineFreed", FramingText, "one\ntwo\n", "line one", true},
                      PreviewCase{"FrameKept", FramingLength16, kTwoLength16Frames, "frame 6", false},
                      PreviewCase{"FrameFreed", FramingLength16, kTwoLength16Frames, "frame 6", true}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// How long a thread called off by the exit stays where a test holds it, as one that a
// loaded machine does not run for a while; the exit must wait for it all the same.
const DWORD kCalledOffHoldMs = 500;
// The thread-end time-out of the tests that hold a thread that long.
const DWORD kLongThreadEndTimeout = 2000;

// Keeps a connection's thread where it is until the dialog has been freed, or for
// kCalledOffHoldMs once the exit has called the thread off (at most 10 s before); stand is
// the thread's own, or null when the test does not know it.
void HoldUntilFreed(const VNetThreadStand* stand, const std::atomic<bool>& freed)
{
    WaitUntil([&] { return freed || (stand && stand->IsOff()); }, 10000, 1);
    WaitUntil([&] { return freed.load(); }, kCalledOffHoldMs, 1);
}

// Holds a connection's thread in each step that lets it carry on with the dialog, after the
// check and before what the thread does next (HoldUntilFreed). A check that is not one
// atomic step with the exit, or an exit that does not wait for the step, lets the thread
// act on the freed dialog from there.
class StepHold
{
public:
    static StepHold& Instance()
    {
        static StepHold hold;
        return hold;
    }

    void Arm()
    {
        m_bFreed = false;
        ResetEvent(m_hHeld);
        SetThreadStepSeam(&StepHold::Seam);
    }
    void Disarm() { SetThreadStepSeam(nullptr); }
    bool WaitForHeld(DWORD timeout) { return WaitForSingleObject(m_hHeld, timeout) == WAIT_OBJECT_0; }
    void Freed() { m_bFreed = true; }

private:
    StepHold() : m_hHeld(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    static void Seam(const VNetThreadStand& stand)
    {
        StepHold& hold = Instance();
        SetEvent(hold.m_hHeld);
        HoldUntilFreed(&stand, hold.m_bFreed);
    }

    HANDLE m_hHeld;
    std::atomic<bool> m_bFreed{false};
};

struct StepCase
{
    const char* name;
    int mode;
    // What the peer sends; empty: it closes the connection instead.
    std::string bytes;
    // The handler held before the step, as the log notes it.
    const char* handler;
};

class HeldAfterItsHandlerAtExit : public DialogAtExitTest, public ::testing::WithParamInterface<StepCase>
{
};

// A handler returns just before the exit gives its thread up, and the thread stops between
// its check and what it does next (the hold stands for a preemption there): the exit must
// wait for that step, so that the thread never releases, dispatches, replies or hands off
// into the dialog that its owner frees once VNetExit returns.
TEST_P(HeldAfterItsHandlerAtExit, TheExitWaitsForTheStepItTakes)
{
    const StepCase& test = GetParam();
    m_pDialog->m_dwThreadEndTimeout = kLongThreadEndTimeout;
    // The other modes go through the previews to a hand-off window.
    if (test.mode != FramingStuffed) {
        ASSERT_TRUE(HandOffIn(test.mode));
    }
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    m_log.HoldNext();
    ASSERT_TRUE(test.bytes.empty() ? m_peer.Close() : m_peer.SendBytes(test.bytes));
    ASSERT_TRUE(m_log.WaitForHeld(5000));

    StepHold& hold = StepHold::Instance();
    hold.Arm();
    m_log.LetGo();
    bool held = hold.WaitForHeld(5000);
    ExitAndFree();
    hold.Freed();
    EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000)) << "the given-up threads end";
    hold.Disarm();

    ASSERT_TRUE(held);
    EXPECT_EQ(m_log.Handled(), (std::vector<std::string>{"connected", test.handler}))
        << "nothing dispatched after the step";
    EXPECT_TRUE(m_room.Untouched()) << "nothing wrote to the freed dialog";
}

std::string StuffedCalls(std::initializer_list<uint32_t> callIds)
{
    std::string chunk;
    for (uint32_t callId : callIds) {
        PeerMessage call;
        call.kind = 1;
        call.callId = callId;
        chunk += EncodePeerFrame(call);
    }
    return chunk;
}

std::string StuffedRequest()
{
    PeerMessage request;
    request.kind = 2;
    request.requestId = 3;
    request.callId = 7;
    return EncodePeerFrame(request);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, HeldAfterItsHandlerAtExit,
    ::testing::Values(StepCase{"LastUnitOfAChunk", FramingStuffed, StuffedCalls({1001}), "call 1001"},
                      StepCase{"UnitWithAnotherBehind", FramingStuffed, StuffedCalls({1001, 1002}),
                               "call 1001"},
                      StepCase{"Request", FramingStuffed, StuffedRequest(), "request 7"},
                      StepCase{"FramePreview", FramingLength16, kTwoLength16Frames, "frame 6"},
                      StepCase{"TextLinePreview", FramingText, "one\ntwo\n", "line one"},
                      StepCase{"Disconnected", FramingStuffed, "", "disconnected"}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The stand of the connection thread that runs here, as its last step that let it carry
// on left it.
thread_local const VNetThreadStand* t_pStand = nullptr;

void NoteStand(const VNetThreadStand& stand)
{
    t_pStand = &stand;
}

// A filter of received bytes, the library's own kind of code, in which the receiver is
// held (HoldUntilFreed).
class StallingFilter : public VNetFrameFilter
{
public:
    int FilterSend(const BYTE*&, int&) override { return 0; }
    void FilterReceive(const BYTE*&, int&) override
    {
        m_inside.Stop();
        HoldUntilFreed(t_pStand, m_bFreed);
    }
    void Stop() override {}

    bool WaitForInside(DWORD timeout) { return m_inside.WaitForArrival(timeout); }
    void Freed() { m_bFreed = true; }

private:
    HoldPoint m_inside{0};
    std::atomic<bool> m_bFreed{false};
};

// The framing's receive takes its filter and its locks before any handler runs; a receiver
// kept there past its grace is in the library's own code, not stuck in a handler, and the
// exit waits for its next step instead of letting it go on into the freed dialog.
TEST_F(DialogAtExit, AReceiverInTheFramingsOwnCodeIsWaitedFor)
{
    m_pDialog->m_dwThreadEndTimeout = kLongThreadEndTimeout;
    StallingFilter* filter = new StallingFilter();
    m_pDialog->SetFilter(filter);
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    SetThreadStepSeam(&NoteStand);
    ASSERT_TRUE(m_peer.SendCall(1001, {}));
    bool inside = filter->WaitForInside(5000);

    ExitAndFree();
    filter->Freed();
    EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000)) << "the given-up threads end";
    SetThreadStepSeam(nullptr);
    ASSERT_TRUE(inside);
    EXPECT_EQ(m_log.Handled(), std::vector<std::string>{"connected"}) << "the call is not dispatched";
    EXPECT_TRUE(m_room.Untouched()) << "nothing wrote to the freed dialog";
}

TEST_F(DialogAtExit, AHandlerHeldPastExitSendsNoReply)
{
    ASSERT_EQ(ConnectToPeer(), 0);
    ASSERT_TRUE(m_peer.WaitForAccepted(1, 5000));
    PeerMessage request;
    request.kind = 2;
    request.requestId = 3;
    request.callId = 7;
    m_log.HoldNext();
    ASSERT_TRUE(m_peer.SendMessage(request));
    ASSERT_TRUE(m_log.WaitForHeld(5000));

    ExitAndFree();
    m_log.LetGo();
    EXPECT_TRUE(WaitForLiveObjects(m_lLiveAtStart, 5000)) << "the given-up threads end";
    EXPECT_EQ(m_log.Handled(), (std::vector<std::string>{"connected", "request 7"}));
    EXPECT_TRUE(m_room.Untouched());
}

} // namespace
