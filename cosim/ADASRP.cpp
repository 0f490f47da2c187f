// ADASRP.cpp — the bridge to the ADAS platform: opened with the test run when the simulation
// parameters name the platform, it says hello until the platform answers (the start waits up to
// 1 s of real time for that, then assumes the platform's old protocol), sends the vehicle state at
// its send interval and queues the platform's CAN frames at its receive interval.
//
// The link is opened on the test-run start thread while the main loop cycles: the main loop's
// calls do nothing until the start has set it up and published it through linkOpen.
#include "ADASRP.h"
#include "ADASRPLink.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "SysUtils.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct Bridge {
    tADASRP_Link Link;
    double RecvInterval = 0.001, SendInterval = 0.1; // s
    double RecvTimer = 0, SendTimer = 0;             // s of steps since the last round
};

Bridge Adas;
std::atomic<int> linkOpen{0};
tADASRP_MsgQueue *RecvQueue = nullptr;
int InitRecv = 0;     // the platform answered, or the old protocol was assumed
double InitTime = -1; // real time of the first readiness check
double OldDist = 0;   // the vehicle's distance at the last vehicle state
// What the quantities show: the queue's counters after each receive round, kept here so that
// the dictionary never points into a freed queue.
int nMsgReceived = 0, nMsgLost = 0;

// The value plus 0.5, truncated toward zero into the 32-bit range.
int32_t rounded(double v)
{
    const double x = std::trunc(v + 0.5);
    if (!(x > -2147483648.0))
        return INT32_MIN;
    return x < 2147483647.0 ? (int32_t)x : INT32_MAX;
}

// Truncated toward zero into the 32-bit range.
int32_t truncated(double v)
{
    if (!(v > -2147483648.0))
        return INT32_MIN;
    return v < 2147483647.0 ? (int32_t)v : INT32_MAX;
}

// "Velmotra <version> '<test run>'", or empty when it would not fit the message.
void programText(char *out)
{
    const char *name = SimCore.TestRunName != nullptr ? SimCore.TestRunName : "";
    out[0] = '\0';
    if (strlen(SimCoreInfo.Version) + strlen(name) + 12 <= 127)
        snprintf(out, ADASRP_TextSize, "Velmotra %s '%s'", SimCoreInfo.Version, name);
}

void closeLink()
{
    linkOpen.store(0, std::memory_order_release);
    ClientExit(&Adas.Link);
    ADASRP_MsgQueueDelete(RecvQueue);
    RecvQueue = nullptr;
}

void queueFrames(const tADASRP_Body &b)
{
    for (int k = 0; k < b.nCAN && k < ADASRP_MaxCANFrames; k++)
        ADASRP_MsgQueueWriteMsg(RecvQueue, &b.CAN[k]);
}

// The vehicle state of this moment.
void fillState(tADASRP_VhclStateMsg &s)
{
    const double deg = 57.29577951;
    s.YawRate = Vehicle.YawRate;
    s.DistInc = Vehicle.Distance - OldDist;
    s.SimTime_s = truncated(SimCore.Time);
    s.Lat = rounded(Vehicle.PoI_GCS.Lat * deg * 1e7);
    s.Long = rounded(Vehicle.PoI_GCS.Long * deg * 1e7);
    s.Elev = rounded(Vehicle.PoI_GCS.Elev * 100);
    s.vy = rounded(Vehicle.PoI_v[1] * 100);
    s.vx = rounded(Vehicle.PoI_v[0] * 100);
    s.vz = rounded(Vehicle.PoI_v[2] * 100);
    s.SimTime_ms = truncated(SimCore.Time * 1000);
    s.RealTime_s = truncated(SimCore.TimeWC);
    s.RealTime_ms = truncated(SimCore.TimeWC * 1000) % 1000;
    s.Reverse = VehicleControl.GearNo < 0 ? 1 : 0;
}

} // namespace

extern "C" {

int ADASRP_QueueSize(double receiveInterval, int asked)
{
    const double byRate = 2.48e6 * receiveInterval;
    const int size = byRate > 1024 ? (int)std::min(byRate, 1e8) : 1024;
    return asked > size ? asked : size;
}

int ADASRP_StartClient(void)
{
    if (iGetIntOpt(SimCore.TestRun, "~SimCore.DummyTestRun", 0) != 0)
        return 0;
    closeLink();
    tInfos *sp = SimCore.SimParam;
    const char *host = iGetStrOpt(sp, "ADASRP.Host", nullptr);
    const int port = iGetIntOpt(sp, "ADASRP.Port", -1);
    if (host == nullptr || *host == '\0' || port < 0)
        return 0;
    int err = 0;
    if (ClientInit(&Adas.Link, port, 1, &err, host) != 0) {
        switch (err) {
        case ADASRP_ErrPort:
            LogErrF(EC_Init, "ADASRP: Invalid Portnumber '%d' (must be in the range 1024..65535)", port);
            break;
        case ADASRP_ErrHost: LogErrF(EC_Init, "ADASRP: Unknown Host: %s", host); break;
        case ADASRP_ErrNonBlock: LogErrF(EC_Init, "ADASRP: Failed to set nonblocking mode for socket"); break;
        default: LogErrF(EC_Init, "ADASRP: Failed to create socket at port %d", port); break;
        }
        return -1;
    }
    OldDist = Vehicle.Distance;
    Adas.RecvInterval = iGetDblOpt(sp, "ADASRP.ReceiveInterval", 0.001);
    Adas.SendInterval = iGetDblOpt(sp, "ADASRP.SendInterval", 0.1);
    RecvQueue = ADASRP_MsgQueueCreate(ADASRP_QueueSize(Adas.RecvInterval, iGetIntOpt(sp, "ADASRP.QueueSize", 0)));
    if (RecvQueue == nullptr) {
        LogErrF(EC_Init, "ADASRP: Can't allocate the receive queue");
        ClientExit(&Adas.Link);
        return -1;
    }
    // The first cycle receives and sends.
    Adas.RecvTimer = Adas.RecvInterval;
    Adas.SendTimer = Adas.SendInterval;
    nMsgReceived = nMsgLost = 0;
    tADASRP_Link &l = Adas.Link;
    l.Word2 = 256;
    l.TxType = ADASRP_Hello;
    l.Tx.Hello.Marker = ADASRP_HELLO_MARKER;
    l.Tx.Hello.Version = ADASRP_Version;
    programText(l.Tx.Hello.Text);
    InitRecv = 0;
    InitTime = -1;
    linkOpen.store(1, std::memory_order_release);
    ADASRP_DeclQuants();
    return 0;
}

int ADASRP_DeclQuants(void)
{
    if (linkOpen.load(std::memory_order_acquire) == 0)
        return 0;
    DDefMeaning("number of the ADAS platform's CAN frames written into the receive queue since the start");
    DDefInt(nullptr, "ADASRP.nMsgReceived", "", &nMsgReceived, DVA_None);
    DDefMeaning("number of the ADAS platform's CAN frames overwritten in the full receive queue before they were read");
    DDefInt(nullptr, "ADASRP.nMsgLost", "", &nMsgLost, DVA_None);
    return 0;
}

void ADASRP_CheckReady(void)
{
    if (linkOpen.load(std::memory_order_acquire) == 0 || InitRecv)
        return;
    if (InitTime < 0)
        InitTime = SimCore.TimeWC;
    if (SimCore.TimeWC - InitTime < 1.0) {
        SimCore.FirstCalcDone = 0; // the start waits another cycle
        return;
    }
    Adas.Link.Version = ADASRP_OldVersion;
    InitRecv = 1;
    LogWarnF(EC_Init, "No answer from ADASRP, assuming old protocol version\n");
    programText(Adas.Link.OldText);
}

int ADASRP_Receive(void)
{
    if (linkOpen.load(std::memory_order_acquire) == 0)
        return 0;
    Adas.RecvTimer += DeltaT;
    if (Adas.RecvTimer < Adas.RecvInterval)
        return 0;
    Adas.RecvTimer = 0;
    tADASRP_Link &l = Adas.Link;
    const unsigned state = SimCore.State;
    bool read = false;
    if (!InitRecv && state <= SCState_StartSim) {
        read = ClientReceive(&l) > 0;
        if (read && l.RxType == ADASRP_Hello && l.Rx.Hello.Marker == ADASRP_ANSWER_MARKER &&
            l.Rx.Hello.Version == ADASRP_Version) {
            Log("ADASRP: Connection to ADASRP established\n(%s)\n", l.Rx.Hello.Text);
            InitRecv = 1;
        }
    }
    if (read)
        return 0;
    if (state == SCState_StartSim) {
        ClientReceive(&l);
    } else if (state == SCState_Simulate) {
        // Until none is left; no more datagrams a round than the queue holds frames, so that a
        // flood cannot hold the cycle.
        for (int n = 0; n < RecvQueue->Capacity && ClientReceive(&l) >= 0; n++)
            if (l.RxType == ADASRP_CAN || l.RxType == ADASRP_CANList)
                queueFrames(l.Rx);
        nMsgReceived = RecvQueue->nReceived;
        nMsgLost = RecvQueue->nLost;
    }
    return 0;
}

int ADASRP_Send(void)
{
    if (linkOpen.load(std::memory_order_acquire) == 0)
        return 0;
    Adas.SendTimer += DeltaT;
    if (Adas.SendTimer < Adas.SendInterval)
        return 0;
    Adas.SendTimer = 0;
    tADASRP_Link &l = Adas.Link;
    if (!InitRecv && SimCore.State <= SCState_StartLastCycle) {
        l.TxType = ADASRP_Hello;
        l.Tx.Hello.Time = SysGetUTime();
        ClientSend(&l);
    } else if (SimCore.State == SCState_Simulate) {
        l.TxType = ADASRP_VhclState;
        fillState(l.Tx.State);
        OldDist = Vehicle.Distance;
        if (ClientSend(&l) < 0)
            return -1;
    }
    return 0;
}

int ADASRP_StopClient(void)
{
    if (linkOpen.load(std::memory_order_acquire) != 0 && Adas.Link.Version != ADASRP_OldVersion) {
        Adas.Link.TxType = ADASRP_Stop;
        ClientSend(&Adas.Link);
    }
    closeLink();
    return 0;
}

int ADASRP_RecvCANMsg(int32_t *id, uint64_t *data, int16_t *len)
{
    if (linkOpen.load(std::memory_order_acquire) == 0 || RecvQueue == nullptr)
        return -1;
    tADASRP_CANMsg m;
    if (ADASRP_MsgQueueReceiveMsg(RecvQueue, &m) == 0)
        return 0;
    if (id != nullptr)
        *id = m.Id;
    if (data != nullptr)
        memcpy(data, m.Data, 8);
    if (len != nullptr)
        *len = m.Len;
    return 1;
}

int ADASRP_SendCANMsg(int32_t id, const uint8_t *data, int len)
{
    if (linkOpen.load(std::memory_order_acquire) == 0)
        return -1;
    tADASRP_Link &l = Adas.Link;
    if (l.Version == ADASRP_OldVersion)
        return 0;
    l.TxType = ADASRP_CAN;
    tADASRP_CANMsg &m = l.Tx.CAN[0];
    m.Id = id;
    memset(m.Data, 0, 8);
    if (data != nullptr)
        memcpy(m.Data, data, 8);
    m.Len = (int16_t)len;
    m.Time = (int64_t)(uint64_t)std::max(0.0, SimCore.Time * 1000);
    l.Tx.nCAN = 1;
    return ClientSend(&l) < 0 ? -1 : 0;
}

} // extern "C"
