// SimCoreWork.cpp — the start and end work of a test run beside the main loop: launching it on its
// thread (or inline), the hand-over of its results when its busy flag drops, the application
// messages that wait meanwhile because they touch what the work owns, and the cancellation of a
// hanging thread. The ownership table is in SimCore.h.
#include "SimCorePriv.h"

#include "DataDict.h"
#include "Log.h"
#include "SysUtils.h"
#include "VQThread.h"
#include "ZafLib.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Set by the main loop before it makes the thread, cleared at the hand-over: the thread may read
// them (its creation orders the write before), only the main loop writes them.
bool startOut = false;
bool endOut = false;

// Messages that wait for the hand-over. Bounded: a client that floods the program while a start
// runs loses its surplus requests with one line in the log, never the program its memory.
struct WaitingMsg {
    int channel;
    int client;
    std::vector<char> data;
};
std::deque<WaitingMsg> waiting;
size_t waitingBytes = 0;
bool waitingFullLogged = false;
constexpr size_t kMaxWaiting = 256;
constexpr size_t kMaxWaitingBytes = 4u << 20;

// The messages that read or change what the start and end work own: the dictionary and direct
// variable access, audits, parameter files and their values, result storage, run parameters, the
// models' records and the animation messages the models publish.
bool touchesWork(int channel, const char *msg, int len)
{
    if (channel == 1 || channel == 5)
        return len >= 2 && (zafGet16(msg) == 1000 || zafGet16(msg) == 1004 || zafGet16(msg) == 1005);
    if (channel != 2)
        return false;
    static const char *const prefixes[] = {"DVAwr", "DVArd", "DM", "Kl15", "ifnval", "ifkval"};
    for (const char *p : prefixes)
        if (zafStartsWith(msg, len, p))
            return true;
    static const char *const names[] = {"qaudit", "dpools", "dspath", "dsstart", "dsstop", "tacc", "VhclOp", "debug"};
    for (const char *n : names)
        if (zafNameIs(msg, len, n))
            return true;
    return false;
}

void serveWaiting()
{
    // Taken out first: a served message may not wait again, but the list must not change under us.
    std::deque<WaitingMsg> batch;
    batch.swap(waiting);
    waitingBytes = 0;
    waitingFullLogged = false;
    for (WaitingMsg &m : batch)
        simCore_EvalZafMsg(m.channel, m.data.data(), (int)m.data.size(), m.client);
}

void *startThreadMain(void *)
{
    DDictClaimOwnership();
    // The loop makes the state that Start requested current only at its next cycle, which may be
    // long in coming (slow time acceleration, a busy machine). The work waits for it: the models
    // take a change of the core's state during their start (the car's equilibrium) for a stop.
    while (simCore_State() == SCState_Start)
        SysUSleep(200);
    return simCore_App()->TestRunStart(nullptr);
}

void *endThreadMain(void *)
{
    DDictClaimOwnership();
    return simCore_App()->TestRunEnd(nullptr);
}

// Makes the work's thread, busy and out until the hand-over; false (logged) when it cannot.
bool launchThread(int kind, int *busy, bool &out, void *(*body)(void *), const char *failure)
{
    simCore_ZafSend_TakeFigures();
    simCore_SetBusy(busy, 1);
    out = true;
    int rc = VQTh_Create(kind, body);
    if (rc == 0)
        return true;
    int err = errno;
    out = false;
    LogErrF(EC_General, failure, rc, strerror(err));
    simCore_SetBusy(busy, 0);
    return false;
}

void startHandOver()
{
    startOut = false;
    DDictClaimOwnership();
    simCore_TestRun_StartHandOver();
    serveWaiting();
}

void endHandOver()
{
    endOut = false;
    DDictClaimOwnership();
    simCore_TestRun_EndHandOver();
    serveWaiting();
}

} // namespace

extern "C" {

int simCore_StartOnThread(void)
{
    return startOut ? 1 : 0;
}

void SimCore_TestRun_Start_Done(void)
{
    simCore_SetBusy(&SimCore.StartBusy, 0);
}

void SimCore_TestRun_End_Done(void)
{
    simCore_SetBusy(&SimCore.EndBusy, 0);
}

int simCore_WorkOut(void)
{
    return startOut || endOut ? 1 : 0;
}

int simCore_StartPending(void)
{
    return startOut || simCore_Busy(&SimCore.StartBusy) ? 1 : 0;
}

int simCore_EndPending(void)
{
    return endOut || simCore_Busy(&SimCore.EndBusy) ? 1 : 0;
}

void SimCore_TestRun_Launch(void)
{
    simCore_TestRun_Begin();
    simCore_LoopSettings_Stage();
    if (!SimCore.SingleRun && VQTh_AttribGet(VQThKind_SimStart, VQThAttr_MultiThread)) {
        // A start thread that cannot be made leaves the start without work: the logged error ends it.
        launchThread(VQThKind_SimStart, &SimCore.StartBusy, startOut, startThreadMain,
                     "Can't create SimStart thread (err %d, %s)");
        return;
    }
    simCore_App()->TestRunStart(nullptr);
    simCore_TestRun_StartHandOver();
}

void SimCore_TestRun_LaunchEnd(void)
{
    simCore_TestRun_EndBegin();
    // The end work has to close the run (result files, logs): without its thread it runs here.
    if (VQTh_AttribGet(VQThKind_SimStop, VQThAttr_MultiThread) &&
        launchThread(VQThKind_SimStop, &SimCore.EndBusy, endOut, endThreadMain,
                     "Can't create end thread (returns %d, %s)"))
        return;
    simCore_App()->TestRunEnd(nullptr);
    simCore_TestRun_EndHandOver();
}

void SimCore_TestRun_Run(void)
{
    simCore_TestRun_Begin();
    simCore_LoopSettings_Stage();
    simCore_App()->TestRunStart(nullptr);
    simCore_TestRun_StartHandOver();
}

void SimCore_TestRun_RunEnd(void)
{
    simCore_TestRun_EndBegin();
    simCore_App()->TestRunEnd(nullptr);
    simCore_TestRun_EndHandOver();
}

void simCore_TakeOver(void)
{
    if (startOut && !simCore_Busy(&SimCore.StartBusy))
        startHandOver();
    if (endOut && !simCore_Busy(&SimCore.EndBusy))
        endHandOver();
}

void simCore_Work_Cancelled(int kind)
{
    bool &out = kind == VQThKind_SimStart ? startOut : endOut;
    if (!out)
        return;
    // Nothing of a cancelled work is taken over; what it owned is the main loop's again.
    out = false;
    DDictClaimOwnership();
    serveWaiting();
}

int simCore_DeferMsg(int channel, const char *msg, int len, int client)
{
    if ((!startOut && !endOut) || msg == nullptr || len <= 0 || !touchesWork(channel, msg, len))
        return 0;
    if (waiting.size() >= kMaxWaiting || waitingBytes + (size_t)len > kMaxWaitingBytes) {
        if (!waitingFullLogged)
            Log("ZAF msg from client %d dropped: too many requests while a testrun starts or ends\n", client);
        waitingFullLogged = true;
        return 1;
    }
    waiting.push_back(WaitingMsg{channel, client, std::vector<char>(msg, msg + len)});
    waitingBytes += (size_t)len;
    return 1;
}

void simCore_Work_Reset(void)
{
    startOut = endOut = false;
    waiting.clear();
    waitingBytes = 0;
    waitingFullLogged = false;
}

} // extern "C"
