// FSpaceSensorPlus.cpp — free-space sensors whose segments an outside GPU sensor program
// computes: the program instances the core keeps are assigned to the sensors by their timing, told
// the sensors' set-up, sent their subscribed data to start a job each update, and their result
// messages are taken into the sensors' segments. A result is taken only from the program that
// serves the sensor it names and only when its length fits the sensor's layout.
#include "FSpaceSensorPriv.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "Log.h"
#include "ParamGet.h"
#include "SysUtils.h"
#include "Traffic.h"
#include "Zaf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxInstances = 8;
constexpr int kResultHead = 18; // number, time stamp, name length, rendering time

tSimCoreSensorInst *AssignedInstances[kMaxInstances];
int nAssignedInstances = 0;

tSimCoreSensorInst *instanceTable()
{
    return static_cast<tSimCoreSensorInst *>(SimCore.SensorInst);
}

// An instance already serving this timing, or the first unused one, assigned to it; null when
// none is left.
tSimCoreSensorInst *assign(int nCycUpd, int nCycleOffset)
{
    for (int k = 0; k < nAssignedInstances; k++)
        if (AssignedInstances[k]->nUpdate == nCycUpd && AssignedInstances[k]->nOffset == nCycleOffset)
            return AssignedInstances[k];
    tSimCoreSensorInst *table = instanceTable();
    for (int k = 0; table != nullptr && k < SimCore.nSensorInst && nAssignedInstances < kMaxInstances; k++) {
        if (table[k].State != SCSensor_Unused)
            continue;
        SimCore_Sensors_Assign(&table[k], nCycUpd, nCycleOffset);
        AssignedInstances[nAssignedInstances++] = &table[k];
        return &table[k];
    }
    return nullptr;
}

// Words of one segment's record in a result message.
int recordWords(const tFSpaceSensorPriv &p)
{
    return 1 + p.AddObjectId + p.AddMaterialId + 3 * p.AddNormalVec;
}

float getF32(const uint8_t *at)
{
    float v;
    memcpy(&v, at, sizeof v);
    return v;
}

int32_t getI32(const uint8_t *at)
{
    int32_t v;
    memcpy(&v, at, sizeof v);
    return v;
}

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The public segments from the grid's results: the point along the segment centre's direction,
// and its approach rate when the object it names exists.
void publishSegments(tFSpaceSensor &s, tFSpaceSensorPriv &p)
{
    const tSegmSens &g = p.SegmSens;
    for (int j = 0; j < s.nSegm && j < g.nSegm; j++) {
        const tSegmSensSegm &gs = g.Segm[j];
        tFSpaceSegm &r = s.Segm[j];
        r.ObjId = gs.ObjId;
        r.ds = gs.ds;
        r.MatId = gs.MatId;
        memcpy(r.nuv, gs.nuv, sizeof r.nuv);
        r.alpha = gs.alpha;
        r.theta = gs.theta;
        double e[3];
        for (int k = 0; k < 3; k++)
            e[k] = s.Tr2Fr0[k][0] * gs.dir[0] + s.Tr2Fr0[k][1] * gs.dir[1] + s.Tr2Fr0[k][2] * gs.dir[2];
        const double d[3] = {r.ds * e[0], r.ds * e[1], r.ds * e[2]};
        for (int k = 0; k < 3; k++)
            r.P_0[k] = s.t_0[k] + d[k];
        const tTrafficObj *obj = Traffic_GetByObjId(r.ObjId);
        if (obj == nullptr) {
            r.dv = 0;
            continue;
        }
        const double arm[3] = {r.P_0[0] - obj->t[0], r.P_0[1] - obj->t[1], r.P_0[2] - obj->t[2]};
        double wObj[3], wSens[3], w[3];
        cross(obj->omega_0, arm, wObj);
        cross(s.bs.Omega_0, d, wSens);
        for (int k = 0; k < 3; k++)
            w[k] = obj->v_0[k] + wObj[k] - s.bs.Vel_0[k] - wSens[k];
        r.dv = dot(e, w);
    }
}

} // namespace

void fspace::plusReset()
{
    for (tSimCoreSensorInst *&inst : AssignedInstances)
        inst = nullptr;
    nAssignedInstances = 0;
}

int fspace::plusRead(tInfos *inf, const char *prefix, int slot)
{
    tFSpaceSensor &s = FSpaceSensor[slot];
    tFSpaceSensorPriv &p = fspaceSensor[slot];
    const std::string pre = prefix;
    p.GpuInst = assign(p.nCycUpd, p.nCycleOffset);
    if (p.GpuInst == nullptr) {
        LogErrF(EC_Init, "%s Plus: Not enough free Raystels available", msgName(slot));
        return -1;
    }
    s.Plus_nSegmResHor = iGetIntOpt(inf, (pre + ".Plus.nSegmResHor").c_str(), 6);
    s.Plus_nSegmResVer = iGetIntOpt(inf, (pre + ".Plus.nSegmResVer").c_str(), 6);
    s.Plus_range_min = iGetDblOpt(inf, (pre + ".Plus.range_min").c_str(), 0.1);
    const char *filter = iGetStrOpt(inf, (pre + ".Plus.Filter").c_str(), "nearest");
    s.Plus_Filter = filter != nullptr && strcmp(filter, "nearest") == 0 ? 1 : 0;
    const char *list = iGetStrOpt(inf, (pre + ".Plus.AddQuants").c_str(), "");
    char word[512];
    for (const char *at = list, *start = nullptr, *end = nullptr; at != nullptr; at = end) {
        const char *w = StringNextKeyword2Buf(at, &start, &end, word, (int)sizeof word);
        if (start == nullptr || start == end)
            break; // the list is exhausted
        if (w == nullptr)
            continue; // longer than any keyword
        p.AddNormalVec |= strcmp(w, "NormalVec") == 0;
        p.AddRadialVel |= strcmp(w, "RadialVel") == 0;
        p.AddMaterialId |= strcmp(w, "MaterialId") == 0;
        p.AddObjectId |= strcmp(w, "ObjectId") == 0;
    }
    tSegmSens &g = p.SegmSens;
    const double dAlpha = 2 * s.alpha / g.nHor, dTheta = 2 * s.theta / g.nVer;
    for (int r = 0; r < g.nVer; r++) {
        for (int c = 0; c < g.nHor; c++) {
            tSegmSensSegm &seg = g.Segm[r * g.nHor + c];
            seg.alpha = s.alpha - (c + 0.5) * dAlpha;
            seg.theta = s.theta - (r + 0.5) * dTheta;
            seg.dir[0] = std::cos(seg.theta) * std::cos(seg.alpha);
            seg.dir[1] = std::cos(seg.theta) * std::sin(seg.alpha);
            seg.dir[2] = std::sin(seg.theta);
        }
    }
    p.DataReceived = 1;
    p.MaxMsgSize = kResultHead + (int)strlen(s.bs.Name) +
                   4 * g.nHor * g.nVer * (2 + p.AddObjectId + p.AddMaterialId + 6 * p.AddNormalVec);
    return 0;
}

void fspace::plusSetUp()
{
    int nPlus = 0;
    for (int i = 0; i < FSpaceSensorCount; i++)
        nPlus += FSpaceSensor[i].PlusActive;
    if (nPlus == 0)
        return;
    for (int k = 0; k < nAssignedInstances; k++) {
        tSimCoreSensorInst *inst = AssignedInstances[k];
        int bound = 0;
        for (int i = 0; i < FSpaceSensorCount; i++)
            if (FSpaceSensor[i].PlusActive && fspaceSensor[i].GpuInst == inst)
                bound = std::max(bound, fspaceSensor[i].MaxMsgSize);
        const int rc = ZafsSetBigAppMsgSize(inst->Client, bound);
        if (rc != 0)
            LogWarnF(EC_Init, "FSpaceSensor Plus: Raystel %s.%d can't be granted results of %d bytes: %s",
                     inst->Name != nullptr ? inst->Name : "", inst->Number, bound, ZafStrError(rc));
    }
    sensors::ConfigMsg msg(44, nPlus);
    msg.u8((unsigned)nAssignedInstances);
    msg.zeros(3);
    for (int i = 0; i < FSpaceSensorCount; i++) {
        const tFSpaceSensor &s = FSpaceSensor[i];
        const tFSpaceSensorPriv &p = fspaceSensor[i];
        if (!s.PlusActive)
            continue;
        msg.f32(s.Plus_range_min);
        msg.u16((unsigned)p.GpuInst->Number);
        msg.u16((unsigned)s.Plus_nSegmResHor);
        msg.u16((unsigned)s.Plus_nSegmResVer);
        msg.u8((unsigned)s.Plus_Filter);
        msg.u8((unsigned)p.AddNormalVec);
        msg.u8((unsigned)p.AddMaterialId);
        msg.u8((unsigned)p.AddObjectId);
        msg.u16((unsigned)s.UpdRate);
    }
    for (int i = 0; i < FSpaceSensorCount; i++)
        if (FSpaceSensor[i].PlusActive)
            msg.name(FSpaceSensor[i].bs.Name);
    msg.publish("FSpaceSensor Plus", (int)msg.bytes().size());
}

void fspace::plusUpdate(int i)
{
    tFSpaceSensorPriv &p = fspaceSensor[i];
    tSimCoreSensorInst *inst = p.GpuInst;
    if (inst->State != SCSensor_Ready)
        return;
    if (!p.DataReceived) {
        // Told when it begins and each time the count doubles: a slow program fills no log.
        p.nTooOld++;
        if ((p.nTooOld & (p.nTooOld - 1)) == 0)
            LogWarnF(EC_CycleTime, "Vehicle %s %d: %d Cycles with too old freespace-sensor plus data", "FSpaceSensor",
                     i, p.nTooOld);
        return;
    }
    if (!(SimCore.Time > 0))
        return;
    const int rc = ZafsSendDataVec(inst->Client, SimCore.ZafTime);
    if (rc < 0) {
        char text[256];
        snprintf(text, sizeof text, "Connection problem: %s", ZafStrError(rc));
        SimCore_Sensors_Disable(inst, text);
        return;
    }
    // Nothing went out on request: a program that takes its data on its own (automatic update, or
    // data sent explicitly) still renders, so the job runs and its result is waited for.
    if (rc == 0)
        Log("Unable to send data vector to Raystel %s.%d\n", inst->Name != nullptr ? inst->Name : "", inst->Number);
    p.JobStartTime = SysGetTime();
    p.DataReceived = 0;
    SimCore_Sensors_JobStarted(inst, p.nCycUpd, 2 * p.nCycUpd);
}

extern "C" {

int FSpaceSensor_Plus_ZafMsg_Eval(const char *msg, int len, int client)
{
    int size = 0;
    const uint8_t *m = static_cast<const uint8_t *>(ZafsGetLastAppMsgBuf(&size));
    // The whole message is the server's last one; it must be the one handed in.
    if (msg == nullptr || m == nullptr || len < 2 || len > size || memcmp(m, msg, (size_t)len) != 0)
        return 0;
    if (size < kResultHead || m[0] != 0x03 || m[1] != 0xEC)
        return 0;
    const int32_t n = getI32(m + 10);
    if (n <= 0 || n > size - kResultHead)
        return 0;
    int slot = -1;
    for (int i = 0; i < FSpaceSensorCount && slot < 0; i++) {
        const tFSpaceSensor &s = FSpaceSensor[i];
        if (s.PlusActive && fspaceSensor[i].GpuInst != nullptr && strlen(s.bs.Name) == (size_t)n &&
            memcmp(s.bs.Name, m + 14, (size_t)n) == 0)
            slot = i;
    }
    if (slot < 0)
        return 0;
    tFSpaceSensor &s = FSpaceSensor[slot];
    tFSpaceSensorPriv &p = fspaceSensor[slot];
    tSegmSens &g = p.SegmSens;
    const int words = recordWords(p);
    if (p.GpuInst->Client != client || (long long)size < kResultHead + n + 4LL * words * g.nSegm)
        return 0;

    memcpy(&s.TimeStamp, m + 2, sizeof s.TimeStamp);
    p.TGPU_Calc = getF32(m + 14 + n);
    const uint8_t *rec = m + kResultHead + n;
    for (int j = 0; j < g.nSegm; j++, rec += 4 * words) {
        tSegmSensSegm &seg = g.Segm[j];
        const uint8_t *at = rec;
        seg.ds = getF32(at);
        at += 4;
        if (p.AddObjectId) {
            seg.ObjId = getI32(at);
            at += 4;
        }
        if (p.AddMaterialId) {
            seg.MatId = getI32(at);
            at += 4;
        }
        if (p.AddNormalVec)
            for (int k = 0; k < 3; k++, at += 4)
                seg.nuv[k] = getF32(at);
    }
    publishSegments(s, p);
    if (!p.DataReceived)
        p.TGPU_Total = SysGetTime() - p.JobStartTime;
    p.DataReceived = 1;
    // A result after the job was given up (or of a sensor sharing the job) ends no job.
    if (p.GpuInst->State == SCSensor_Processing)
        SimCore_Sensors_JobFinished(p.GpuInst);
    return 0;
}

} // extern "C"
