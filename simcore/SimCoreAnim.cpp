// SimCoreAnim.cpp — animation and instrument messages: the static description of a test run that
// the modules publish while they start, kept so that clients connecting later get it too, and
// recorded in the result file's info; plus the table of external sensor programs that register
// over Zaf and whose results the main loop waits for.
#include "SimCorePriv.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "Zaf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxMsgs = 100;
constexpr int kMaxSensors = 8;

// A message's size comes from its sender: its buffer is a refusable allocation.
struct StoredMsg {
    std::unique_ptr<char[], VQ_FreeDeleter> data; // grows, never shrinks
    size_t capacity = 0;
    int len = 0; // 0: empty
    int id = 0;
};

StoredMsg animMsgs[kMaxMsgs];
int nAnimMsg = 0;
StoredMsg animMsgsVhcl[kMaxMsgs];
int nAnimMsgVhcl = 0;
StoredMsg instrMsg;
int nActiveInstances = 0;

bool animLog()
{
    return simCore.LogFlags[SCLog_Anim] != 0;
}

bool sensorLog()
{
    return simCore.LogFlags[SCLog_Raystels] != 0;
}

bool isVehicleMsg(int id)
{
    static const int ids[] = {11, 12, 15, 16, 19, 23, 40, 41, 42, 43};
    for (int v : ids)
        if (v == id)
            return true;
    return false;
}

// Copies a message into a slot; false (after logging) when memory runs out.
bool store(StoredMsg &slot, int id, const void *data, int len, const char *oomText)
{
    if (slot.capacity < (size_t)len) {
        if (!VQ_TryResize(slot.data, (size_t)len)) {
            LogErrF(EC_General, "%s", oomText);
            slot.len = 0;
            return false;
        }
        slot.capacity = (size_t)len;
    }
    if (len > 0)
        memcpy(slot.data.get(), data, (size_t)len);
    slot.len = len;
    slot.id = id;
    return true;
}

void publish(int id, const void *data, int len)
{
    StoredMsg &slot = animMsgs[nAnimMsg];
    if (store(slot, id, data, len, "Can't allocate animation message, out of memory")) {
        ZafsSendAppMsg(1, slot.data.get(), len);
        simCore_DStore_RecordMsg("Anim", (unsigned)id, slot.data.get(), len);
    }
    nAnimMsg++;
}

tSimCoreSensorInst *instances()
{
    return static_cast<tSimCoreSensorInst *>(SimCore.SensorInst);
}

std::string label(const tSimCoreSensorInst *s)
{
    char buf[256];
    snprintf(buf, sizeof buf, "A%d:%s.%d", s->Client, s->Name != nullptr ? s->Name : "", s->Number);
    return buf;
}

const char *sensorStateName(int state)
{
    static const char *const names[] = {"Disabled", "Unused", "Assigned", "Ready", "Processing"};
    return state >= 0 && state <= 4 ? names[state] : "???";
}

void freeInstance(tSimCoreSensorInst *s)
{
    free(s->Name);
    free(s->Data);
    *s = tSimCoreSensorInst{};
}

} // namespace

extern "C" {

void SimCore_Anim_PublishMsg(int msgid, const void *data, int len)
{
    if (nAnimMsg >= kMaxMsgs) {
        LogErrF(EC_General, "Maximal number of movie messages reached");
        return;
    }
    if (animLog())
        Log("Anim: PublishMsg(msgid=%d --> msgidx=%d)\n", msgid, nAnimMsg);
    publish(msgid, data, len);
    if (!isVehicleMsg(msgid) || nAnimMsgVhcl >= kMaxMsgs)
        return;
    if (animLog())
        Log("Anim: StoreMsg in vehicle buffer (msgid=%d --> msgidxVhcl=%d)\n", msgid, nAnimMsgVhcl);
    store(animMsgsVhcl[nAnimMsgVhcl], msgid, data, len, "Can't allocate animation message, out of memory");
    nAnimMsgVhcl++;
}

void SimCore_Anim_PublishMsgs_Vhcl(void)
{
    for (int i = 0; i < nAnimMsgVhcl; i++) {
        if (nAnimMsg >= kMaxMsgs) {
            LogErrF(EC_General, "Maximal number of movie messages reached");
            return;
        }
        const StoredMsg &m = animMsgsVhcl[i];
        if (animLog())
            Log("Anim: PublishMsg from stored vehicle buffer (msgid=%d --> msgidx=%d)\n", m.id, nAnimMsg);
        publish(m.id, m.data.get(), m.len);
    }
}

void SimCore_Anim_InvalidateMsgs(void)
{
    if (animLog())
        Log("Anim: InvalidateMsgs()\n");
    for (StoredMsg &m : animMsgs)
        m.len = 0;
    nAnimMsg = 0;
    simCore_DStore_ResetMsgCount();
}

void SimCore_Anim_InvalidateMsgs_Vhcl(void)
{
    if (animLog())
        Log("Anim: InvalidateMsgs Vhcl()\n");
    for (StoredMsg &m : animMsgsVhcl)
        m.len = 0;
    nAnimMsgVhcl = 0;
}

int SimCore_Anim_GetMsgCount(int vehicleStore)
{
    return vehicleStore ? nAnimMsgVhcl : nAnimMsg;
}

void SimCore_Anim_SendMsgs(int client)
{
    if (animLog())
        Log("Anim: SendMsgs(who=%d)\n", client);
    for (int i = 0; i < nAnimMsg; i++)
        if (animMsgs[i].len > 0)
            ZafsSendAppMsgTo(1, animMsgs[i].data.get(), animMsgs[i].len, client);
}

void SimCore_Anim_SendCmd(int command, int client)
{
    static const char *const names[] = {"SimStopped", "SimStarted", "GeoComplete", "SuppressAnim"};
    bool known = command >= SCAnimCmd_SimStopped && command <= SCAnimCmd_SuppressAnim;
    if (animLog())
        Log("Anim: SendCmd(%s, who=%d)\n", known ? names[command] : "(unknown cmd)", client);
    unsigned char msg[3] = {0, 10, (unsigned char)command};
    ZafsSendAppMsgTo(1, msg, 3, client);
}

void SimCore_Anim_SendTestRunInfo(int client)
{
    if (animLog())
        Log("Anim: SendTestRunInfo(who=%d)\n", client);
    std::vector<char> m = {0, 18};
    auto text = [&](const char *s) {
        const char *t = s != nullptr ? s : "";
        m.insert(m.end(), t, t + strlen(t));
        m.push_back(0);
    };
    text(SimCoreInfo.Arch);
    text("Offline");
    text(SimCoreInfo.Version);
    text(simCore.StartDir);
    text(SimCore.TestRunName);
    text(SimCore.TestRunFName);
    uint32_t v = (uint32_t)SimCoreInfo.NumVersion;
    for (int k = 0; k < 4; k++)
        m.push_back((char)(v >> (24 - 8 * k)));
    if (m.size() > 2056) {
        // Texts too long for the message: keep the fixed tail, cut the texts.
        m.erase(m.begin() + 2052, m.end() - 4);
        m[2051] = 0;
    }
    ZafsSendAppMsgTo(1, m.data(), (int)m.size(), client);
}

void SimCore_Anim_Cleanup(void)
{
    if (animLog())
        Log("Anim: Cleanup()\n");
    for (StoredMsg &m : animMsgs)
        m = StoredMsg{};
    for (StoredMsg &m : animMsgsVhcl)
        m = StoredMsg{};
    nAnimMsg = nAnimMsgVhcl = 0;
}

void SimCore_Instr_PublishMsg(int id, const void *data, int len)
{
    if (id != 0) {
        LogErrF(EC_General, "Unknown instruments message id %d", id);
        return;
    }
    if (!store(instrMsg, 0, data, len, "Can't allocate instruments message, out of memory"))
        return;
    ZafsSendAppMsg(5, instrMsg.data.get(), len);
    simCore_DStore_RecordMsg("Instr", 0, instrMsg.data.get(), len);
}

void SimCore_Instr_SendMsgs(int client)
{
    if (instrMsg.len > 0)
        ZafsSendAppMsgTo(5, instrMsg.data.get(), instrMsg.len, client);
}

void SimCore_Instr_InvalidateMsgs(void)
{
    instrMsg.len = 0;
    simCore_DStore_ResetMsgCount();
}

void SimCore_Instr_Cleanup(void)
{
    instrMsg = StoredMsg{};
}

// ---- external sensor programs ----------------------------------------------------------------------

tSimCoreSensorInst *SimCore_Sensors_Register(const char *name, int number, const char *data, int client)
{
    tSimCoreSensorInst *t = instances();
    if (t == nullptr)
        return nullptr;
    const char *n = name != nullptr ? name : "";
    tSimCoreSensorInst *s = nullptr;
    for (int i = 0; i < SimCore.nSensorInst; i++)
        if (t[i].Number == number && t[i].Name != nullptr && strcmp(t[i].Name, n) == 0)
            s = &t[i];
    if (s == nullptr) {
        if (SimCore.nSensorInst >= kMaxSensors) {
            if (sensorLog())
                Log("Raystels: Couldn't register Raystel (maximum no. reached)\n");
            return nullptr;
        }
        s = &t[SimCore.nSensorInst++];
        *s = tSimCoreSensorInst{};
        s->Name = VQ_StrDup(n);
        s->Number = number;
    }
    free(s->Data);
    s->Data = strdup(data != nullptr ? data : "");
    s->Client = client;
    s->State = SCSensor_Unused;
    if (sensorLog())
        Log("Raystels: %s registered\n", label(s).c_str());
    return s;
}

void SimCore_Sensors_Reset(void)
{
    tSimCoreSensorInst *t = instances();
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst;) {
        if (t[i].State == SCSensor_Disabled && ZafsClientUp(t[i].Client) == 0) {
            if (sensorLog())
                Log("Raystels: %s: purged\n", label(&t[i]).c_str());
            freeInstance(&t[i]);
            t[i] = t[--SimCore.nSensorInst];
            t[SimCore.nSensorInst] = tSimCoreSensorInst{};
            continue;
        }
        t[i].State = SCSensor_Unused;
        i++;
    }
    if (sensorLog()) {
        Log("Available Raystels:\n");
        for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++)
            Log("    %s\n", label(&t[i]).c_str());
    }
    nActiveInstances = 0;
}

void SimCore_Sensors_Assign(tSimCoreSensorInst *s, int nupdate, int noffset)
{
    s->nUpdate = nupdate;
    s->nOffset = noffset;
    if (sensorLog())
        Log("Raystels: %s: assign (nupdate=%d noffset=%d)\n", label(s).c_str(), nupdate, noffset);
    s->State = SCSensor_Assigned;
}

int SimCore_Sensors_AllReady(void)
{
    tSimCoreSensorInst *t = instances();
    bool all = true;
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++) {
        if (t[i].State == SCSensor_Assigned) {
            Log("Raystel %s: Timeout during initialization\n", label(&t[i]).c_str());
            all = false;
        }
    }
    if (!all)
        LogErrF(EC_General, "One or more Raystels not ready in time");
    return all ? 1 : 0;
}

void SimCore_Sensors_Restart(void)
{
    tSimCoreSensorInst *t = instances();
    nActiveInstances = 0;
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++)
        if (t[i].State == SCSensor_Ready)
            nActiveInstances++;
    if (sensorLog())
        Log("Raystels: nActiveInstances=%d\n", nActiveInstances);
}

void SimCore_Sensors_JobStarted(tSimCoreSensorInst *s, int first, int second)
{
    s->StartTime = SysGetMonotonicTime();
    s->StartCycle = SimCore.CycleNo;
    s->NextCycle = SimCore.CycleNo + (unsigned)first;
    s->DueCycle = SimCore.CycleNo + (unsigned)second;
    s->State = SCSensor_Processing;
}

void SimCore_Sensors_JobFinished(tSimCoreSensorInst *s)
{
    s->State = SCSensor_Ready;
}

void SimCore_Sensors_SetState(tSimCoreSensorInst *s, int state)
{
    if (sensorLog())
        Log("Raystels: %s: state changed to '%s'\n", label(s).c_str(), sensorStateName(state));
    s->State = state;
}

void SimCore_Sensors_SetStateByZafId(int client, int state)
{
    tSimCoreSensorInst *t = instances();
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++) {
        if (t[i].Client == client) {
            SimCore_Sensors_SetState(&t[i], state);
            return;
        }
    }
    if (sensorLog())
        Log("Raystels: SimCore_Sensors_SetStateByZafId(%d): No Raystel with this id\n", client);
}

int SimCore_Sensors_GetStateByZafId(int client)
{
    tSimCoreSensorInst *t = instances();
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++)
        if (t[i].Client == client)
            return t[i].State;
    return SCSensor_Disabled;
}

void SimCore_Sensors_Disable(tSimCoreSensorInst *s, const char *reason)
{
    LogErrF(EC_Sim, "Raystel %s: %s", label(s).c_str(), reason != nullptr ? reason : "");
    s->State = SCSensor_Disabled;
    nActiveInstances--;
    if (sensorLog())
        Log("Raystels: nActiveInstances=%d\n", nActiveInstances);
}

int SimCore_Sensors_HasTag(const tSimCoreSensorInst *s, const char *tag)
{
    if (s == nullptr || s->Data == nullptr || tag == nullptr || *tag == '\0')
        return 0;
    size_t n = strlen(tag);
    const char *p = s->Data;
    while (*p != '\0') {
        while (*p == ' ' || *p == ',')
            p++;
        const char *start = p;
        while (*p != '\0' && *p != ' ' && *p != ',')
            p++;
        if ((size_t)(p - start) == n && strncmp(start, tag, n) == 0)
            return 1;
    }
    return 0;
}

void SimCore_Sensors_Sync(void (*processMessages)(void))
{
    auto simulating = [] { return SimCore.State == SCState_Simulate && simCore_NextState() == SCState_Simulate; };
    if (nActiveInstances == 0 || !simulating())
        return;
    ZafsSetOption(ZafOpt_PollMsgsOnly, 1, 0);
    if (processMessages != nullptr)
        processMessages();
    tSimCoreSensorInst *t = instances();
    while (simulating()) {
        tSimCoreSensorInst *due = nullptr;
        bool lost = false;
        for (int i = 0; i < SimCore.nSensorInst; i++) {
            tSimCoreSensorInst *s = &t[i];
            bool takingPart = s->State == SCSensor_Ready || s->State == SCSensor_Processing;
            if (takingPart && ZafsClientUp(s->Client) == 0) {
                SimCore_Sensors_Disable(s, "Connection lost");
                lost = true;
                break;
            }
            if (s->State == SCSensor_Processing && (due == nullptr || s->DueCycle < due->DueCycle))
                due = s;
        }
        if (lost)
            break;
        // A result due now waits at most the timeout too: a silent program cannot stop the loop.
        if (due != nullptr && due->DueCycle <= SimCore.CycleNo &&
            SysGetMonotonicTime() - due->StartTime >= SimCore.SensorsTimeout) {
            SimCore_Sensors_Disable(due, "Timeout");
            break;
        }
        if (due == nullptr || SimCore.CycleNo < due->DueCycle)
            break;
        if (ZafsWaitIO(100) != 0) {
            ZafsPoll(42.0);
            if (processMessages != nullptr)
                processMessages();
        }
    }
    ZafsSetOption(ZafOpt_PollMsgsOnly, 0, 0);
}

void simCore_Sensors_Cleanup(void)
{
    tSimCoreSensorInst *t = instances();
    for (int i = 0; t != nullptr && i < SimCore.nSensorInst; i++)
        freeInstance(&t[i]);
    SimCore.nSensorInst = 0;
    nActiveInstances = 0;
}

} // extern "C"
