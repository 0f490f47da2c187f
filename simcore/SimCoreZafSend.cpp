// SimCoreZafSend.cpp — the messages the core sends to Zaf clients on the command channel: the
// periodic state messages ("ss2", "ss3", "dss"), the events of a test run ("start", "stop",
// snapshot, driver adaptation, trigger points, end of a result file) and the system information.
// Integers and floats travel big-endian; texts end with a zero byte.
#include "SimCorePriv.h"

#include "Log.h"
#include "SysUtils.h"
#include "Zaf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kChannel = 2;
constexpr size_t kMaxMsg = 16384;

bool forceSend = false;
int lastErrors = -1, lastWarnings = -1;
unsigned lastState = ~0u;

// The figures of the run that the state messages show. The models' records and the run's flags
// belong to the start or end work while it runs: meanwhile the messages show the figures taken
// when it began.
struct RunFigures {
    double time = 0.0;
    tSimCoreRunFigures run{};
    unsigned char modelCheckMode = 0, drvAdaption = 0;
};
RunFigures figures;

const RunFigures &runFigures()
{
    if (!simCore_WorkOut())
        simCore_ZafSend_TakeFigures();
    return figures;
}

// A message under construction: the 8-byte name field, then the payload. It lives on the stack of
// its sender, so the periodic messages allocate nothing.
class Msg {
public:
    Msg(const char *name, size_t size) : len_(size)
    {
        memset(b_, 0, size);
        size_t n = strlen(name);
        memcpy(b_, name, n < 8 ? n : 8);
    }
    void i32(size_t at, int32_t v) { u32(at, (uint32_t)v); }
    void u32(size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; k++)
            b_[at + k] = (uint8_t)(v >> (24 - 8 * k));
    }
    void u64(size_t at, uint64_t v)
    {
        for (int k = 0; k < 8; k++)
            b_[at + k] = (uint8_t)(v >> (56 - 8 * k));
    }
    void f32(size_t at, double v)
    {
        float f = (float)v;
        uint32_t u;
        memcpy(&u, &f, 4);
        u32(at, u);
    }
    void byte(size_t at, int v) { b_[at] = (uint8_t)v; }
    // Appends a zero-terminated text, as long as the message stays within its limit.
    void text(const char *s)
    {
        if (len_ >= kMaxMsg)
            return;
        const char *t = s != nullptr ? s : "";
        size_t n = strnlen(t, kMaxMsg - len_ - 1);
        memcpy(b_ + len_, t, n);
        len_ += n;
        b_[len_++] = 0;
    }
    // A text of at most max characters at a fixed place; the message ends behind it.
    void textAt(size_t at, const char *s, size_t max)
    {
        const char *t = s != nullptr ? s : "";
        size_t n = strnlen(t, max);
        memset(b_ + len_, 0, at + n + 1 > len_ ? at + n + 1 - len_ : 0);
        memcpy(b_ + at, t, n);
        b_[at + n] = 0;
        len_ = std::max(len_, at + n + 1);
    }
    void zero()
    {
        if (len_ < sizeof b_)
            b_[len_++] = 0;
    }
    void send(int client = 0)
    {
        if (client > 0)
            ZafsSendAppMsgTo(kChannel, b_, (int)len_, client);
        else
            ZafsSendAppMsg(kChannel, b_, (int)len_);
    }

private:
    uint8_t b_[kMaxMsg + 8];
    size_t len_;
};

bool modelCheckRun()
{
    return (runFigures().modelCheckMode & 3) != 0;
}

// Variant of a run in its start or end phase: adaptation, model check, or a plain run.
int runVariantCode(int plain)
{
    if (runFigures().drvAdaption)
        return -5;
    if (modelCheckRun())
        return -4;
    return plain;
}

int stateClass(unsigned s)
{
    if (s == SCState_Idle)
        return 1;
    if (s >= SCState_Start && s <= SCState_StartLastCycle)
        return 2;
    if (s == SCState_Simulate)
        return 3;
    if (s >= SCState_EndIdleGet && s <= SCState_EndLastCycle)
        return 4;
    return 0;
}

void sendSS3(unsigned state)
{
    Msg m("ss3", 24);
    int errors = LogGetErrorCount(), warnings = LogGetWarnCount();
    m.i32(8, errors);
    m.i32(12, warnings);
    m.i32(16, LogGetLineCount());
    m.i32(20, stateClass(state));
    m.send();
    lastErrors = errors;
    lastWarnings = warnings;
    lastState = state;
}

// "relative to dir": the text after dir and one "/", or the path without a leading "../".
std::string relativeTo(const char *path, const char *dir)
{
    std::string p = path != nullptr ? path : "";
    std::string d = dir != nullptr ? dir : "";
    size_t at = d.empty() ? std::string::npos : p.find(d);
    if (at != std::string::npos) {
        std::string rest = p.substr(at + d.size());
        if (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        return rest;
    }
    if (p.rfind("../", 0) == 0)
        p.erase(0, 3);
    return p;
}

void joinInto(Msg &m, const char *const *list, char sep)
{
    std::string all;
    for (const char *const *p = list; p != nullptr && *p != nullptr; p++) {
        if (!all.empty())
            all += sep;
        all += *p;
    }
    m.text(all.c_str());
}

} // namespace

extern "C" {

void simCore_ZafSend_TakeFigures(void)
{
    figures.time = SimCore.Time;
    simCore_App()->RunFigures(&figures.run);
    figures.modelCheckMode = AppStartInfo.ModelCheckMode;
    figures.drvAdaption = AppStartInfo.DrvAdaption;
}

int simCore_StateCode(void)
{
    unsigned s = SimCore.State;
    if (s == SCState_Simulate) {
        const tSimCoreRunFigures &run = runFigures().run;
        return run.AdaptPhase > 0 ? -5 : run.ManNo;
    }
    if (s == SCState_Pause)
        return -8;
    if (simCore.InEmergencyLoop)
        return -6;
    if (s == SCState_Idle)
        return -2;
    if (s == SCState_Init)
        return -10;
    if (s >= SCState_Start && s <= SCState_StartLastCycle)
        return runVariantCode(-1);
    if (s >= SCState_End && s <= SCState_EndLastCycle)
        return runVariantCode(-3);
    return -2;
}

void SimCore_ZafMsg_ForceSend(void)
{
    forceSend = true;
}

void SimCore_ZafMsg_Send(unsigned long long count, double)
{
    if (count % 128 == 11 || forceSend) {
        forceSend = false;
        SimCore_ZafSend_SimState();
    }
    // The store's selection and rate belong to the start or end work while it runs.
    if (count % 512 == 17 && !simCore_WorkOut())
        SimCore_ZafSend_DStoreState();
    unsigned state = SimCore.State;
    if (count % 1024 == 13 ||
        (count % 64 == 13 && (LogGetErrorCount() != lastErrors || LogGetWarnCount() != lastWarnings)) ||
        state != lastState)
        sendSS3(state);
}

void simCore_ZafSend_Reset(void)
{
    forceSend = false;
    lastErrors = lastWarnings = -1;
    lastState = ~0u;
}

void SimCore_ZafSend_SimState(void)
{
    Msg m("ss2", 56);
    bool simulate = SimCore.State == SCState_Simulate;
    bool mc = modelCheckRun();
    const RunFigures &f = runFigures();
    m.f32(8, f.time);
    m.f32(12, f.run.Distance);
    m.i32(16, simCore_StateCode());
    m.f32(20, mc ? 0.0 : f.run.ManTime);
    m.f32(24, mc ? 0.0 : f.run.ManDist);
    m.i32(36, 0);
    m.byte(40, simulate ? 0 : f.run.AdaptCode);
    // The progress of the model checks the start work runs: read fresh, and atomically.
    m.byte(41, simCore_App()->ModelCheckProgress());
    m.byte(42, SimCore.State == SCState_StartWaitAnim && SimCore.StartNo == simCore_AnmWaitSimNo() ? 1 : 0);
    m.i32(48, (int32_t)SimCore.StartNo);
    m.send();
}

void SimCore_ZafSend_DStoreState(void)
{
    if (simCore.InEmergencyLoop)
        return;
    tSimCoreDStoreStatus st{};
    simCore_DStore_Status(&st);
    Msg m("dss", 40);
    m.i32(8, st.BufSize);
    m.i32(12, st.BufVecs);
    m.i32(16, st.State);
    m.i32(20, st.VecsWritten > 0x7fffffffLL ? -1 : (int32_t)st.VecsWritten);
    m.f32(24, st.DataRate / 1000.0);
    m.byte(28, st.Busy);
    m.u64(32, (uint64_t)st.VecsWritten);
    m.send();
}

void SimCore_ZafSend_SimStart(void)
{
    Msg m("start", 24);
    m.i32(8, 0);
    m.i32(12, (int32_t)SimCore.StartNo);
    double now = SysGetTime();
    uint64_t image;
    memcpy(&image, &now, 8);
    m.u64(16, image);
    m.send();
}

void SimCore_ZafSend_SimStop(void)
{
    Msg m("stop", 28);
    m.f32(8, TimeGlobal);
    m.f32(12, SimCore.Time);
    m.f32(16, SimCore_VehicleDistance());
    m.byte(20, simCore_StateCode() & 0xff);
    m.byte(21, simCore.StopByUser ? 1 : 0);
    m.byte(22, LogGetErrorCount() > SimCore.StartNError ? 1 : 0);
    m.byte(23, simCore_DStore_FileCount());
    m.i32(24, 0);
    m.text(simCore_DStore_RunPath());
    m.send();
}

void SimCore_ZafSend_Snapshot(int ok)
{
    Msg m("smr", 24);
    m.f32(8, SimCore.Time);
    m.i32(12, (int32_t)SimCore.StartNo);
    m.byte(16, ok ? 1 : 0);
    m.text(SimCore.SnapshotFName);
    m.zero();
    m.zero();
    m.zero();
    m.zero();
    m.send();
}

void SimCore_ZafSend_DrvAdaptPhase(const char *text)
{
    Msg m("das", 20);
    m.f32(8, SimCore.Time);
    tSimCoreRunFigures f{};
    simCore_App()->RunFigures(&f);
    m.f32(12, f.Distance);
    m.i32(16, f.AdaptPhase);
    m.textAt(20, text, 63);
    m.send();
}

void SimCore_ZafSend_TriggerPoint(const char *text, double a, double b, double c)
{
    Msg m("dst", 24);
    m.f32(8, a);
    m.f32(12, SimCore.Time);
    m.f32(16, b);
    m.f32(20, c);
    m.textAt(24, text, 63);
    m.send();
}

void SimCore_ZafSend_DStoreSimEnd(tDStore *, int aborted, long long bytes, int fileCount, const char *fileName)
{
    Msg m("dsse", 17);
    m.i32(8, bytes > 0x7fffffffLL ? 0x7fffffff : (int32_t)bytes);
    m.i32(12, fileCount);
    m.byte(16, aborted ? 1 : 0);
    m.text(fileName);
    m.send();
}

void simCore_ZafSend_si(int client)
{
    Msg m("si", 8);
    m.text(SimCoreInfo.Version);
    m.text(AppStartInfo.App_Version);
    m.text(AppStartInfo.App_BuildVersion);
    m.text(SimCore.EtasMode ? "labcar" : "linux");
    m.text(SimCoreInfo.CompileTime);
    m.text("");
    m.text("");
    m.text(simCore.argv != nullptr && simCore.argv[0] != nullptr ? simCore.argv[0] : "");
    m.text(simCore.StartDir);
    m.text("");
    joinInto(m, simCore.argv != nullptr && simCore.argc > 0 ? simCore.argv + 1 : nullptr, '\n');
    joinInto(m, simCore.Options.List, ' ');
    m.zero();
    m.send(client);

    Msg v("si2", 16);
    int versions[2] = {0, 0};
    simCore_App()->DriverVersions(versions);
    v.i32(8, versions[0]);
    v.i32(12, versions[1]);
    v.send(client);
}

void simCore_ZafSend_slog(int client)
{
    const char *logDir = SimCore.LogDir != nullptr && *SimCore.LogDir != '\0' ? SimCore.LogDir : SimCore.OutputDir;
    Msg m("slog", 8);
    m.text(relativeTo(SimCore.LogFName, logDir).c_str());
    m.text(relativeTo(SimCore.SysLogFName, logDir).c_str());
    m.text(SimCore.LogDir != nullptr ? SimCore.LogDir : "");
    m.text(SimCore.OutputDir);
    m.send(client);
}

void simCore_ZafSend_sci(int client)
{
    Msg m("sci", 8);
    m.text(AppStartInfo.App_CompileTime);
    m.text(AppStartInfo.App_CompileUser);
    m.text(AppStartInfo.App_CompileSystem);
    joinInto(m, AppStartInfo.App_CompileFlags, ' ');
    m.send(client);

    Msg l("scl", 8);
    std::string all;
    for (const char *const *p = AppStartInfo.App_Libs; p != nullptr && *p != nullptr; p++) {
        std::string next = all.empty() ? *p : all + "\n" + *p;
        if (8 + next.size() + 1 > kMaxMsg)
            break;
        all = next;
    }
    l.text(all.c_str());
    l.send(client);
}

void SimCore_ZafSend_si(void)
{
    simCore_ZafSend_si(0);
}

void SimCore_ZafSend_sci(void)
{
    simCore_ZafSend_sci(0);
}

} // extern "C"
