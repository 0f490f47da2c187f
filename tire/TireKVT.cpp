// TireKVT.cpp — the kind "KVTTIRE": a wheel on the KVTTire library. The tire parameter file names
// the library's tire file; one library tire per wheel, the shell's interface record mapped onto
// the library's record before each step and the results back. The library finds the road contact
// itself through the road evaluation, so the kind has its own road contact.
#include "Tire.h"
#include "TirePriv.h"

#include "KVTTire.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace vq::tire;

constexpr const char *kKind = "KVTTIRE";
constexpr int kVersion = 2;

struct KVTInstance {
    tTireHead head; // must stay first: the shell reads it through the instance
    tITTire *tire;
    char *path; // the library's tire file, once the instance counts on its side
};

// The instances of each tire file on the left and on the right side: the kind mirrors nothing, so
// a file on both sides serves the other side's wheels as it stands.
std::map<std::string, std::pair<int, int>> &sidesOf()
{
    static std::map<std::string, std::pair<int, int>> sides;
    return sides;
}

void countSide(KVTInstance *t, const char *path, int side, int tireNo)
{
    t->path = static_cast<char *>(std::malloc(std::strlen(path) + 1));
    if (t->path == nullptr)
        return;
    std::strcpy(t->path, path);
    std::pair<int, int> &n = sidesOf()[path];
    (side >= 0 ? n.first : n.second)++;
    if (n.first > 0 && n.second > 0 && firstTimeThisStart(std::string("KVTTIRE both sides\n") + path))
        LogWarnF(EC_Init,
                 "Tire %d %s: tire file '%s' serves the left and the right wheels as it stands: the kind mirrors no "
                 "data and reads no 'Side', so a tire that is not symmetric wants a file of its own for the other "
                 "side",
                 tireNo, kKind, path);
}

void deleteInstance(KVTInstance *t)
{
    if (t == nullptr)
        return;
    if (t->path != nullptr) {
        auto it = sidesOf().find(t->path);
        if (it != sidesOf().end()) {
            (t->head.Side >= 0 ? it->second.first : it->second.second)--;
            if (it->second.first <= 0 && it->second.second <= 0)
                sidesOf().erase(it);
        }
        std::free(t->path);
    }
    TireDelete(t->tire);
    // Releases the road handle it was given before the header keys were read.
    Tire_Head_Init(&t->head);
    std::free(t);
}

// The W axes of the contact from the road normal and the spin axis, as the library forms them.
void contactFrame(const double n[3], const double C[3][3], double W[3][3])
{
    const double y[3] = {C[0][1], C[1][1], C[2][1]};
    const double yn = y[0] * n[0] + y[1] * n[1] + y[2] * n[2];
    double yW[3] = {y[0] - yn * n[0], y[1] - yn * n[1], y[2] - yn * n[2]};
    const double len = std::sqrt(yW[0] * yW[0] + yW[1] * yW[1] + yW[2] * yW[2]);
    for (double &c : yW)
        c = len > 0 ? c / len : 0;
    const double xW[3] = {yW[1] * n[2] - yW[2] * n[1], yW[2] * n[0] - yW[0] * n[2], yW[0] * n[1] - yW[1] * n[0]};
    for (int k = 0; k < 3; k++) {
        W[k][0] = xW[k];
        W[k][1] = yW[k];
        W[k][2] = n[k];
    }
}

// The library's road: the rig's level plates while it runs, else the road under the point.
int roadOrRigPlates(tRoadEval *road, const char *prefix, const double xyz[3], tRoadGeoEvalResult *res)
{
    if (TireShellHooks.OnRigPlates == nullptr || TireShellHooks.OnRigPlates() == 0)
        return RoadGeoEval(road, prefix, xyz, res);
    *res = tRoadGeoEvalResult{};
    res->xyz[0] = xyz[0];
    res->xyz[1] = xyz[1];
    res->normal[2] = 1;
    res->onRoad = 1;
    res->friction = 1;
    return 0;
}

// The tire file TireCreate reads, for the library's messages while it reads it.
const char *readingFile = nullptr;
// An out-of-range message of the present evaluation goes on in information lines, which belong to
// it; other information lines of the library (its banner, its fitting steps) are not told.
bool outOfRange = false;

} // namespace

extern "C" {

int tireErrorHandler(int level, const char *format, ...)
{
    const bool detail = level == KVTMsg_Info && outOfRange;
    const bool error = level == KVTMsg_Error || level == KVTMsg_Fatal;
    if (level != KVTMsg_Info)
        outOfRange = false;
    if (!error && level != KVTMsg_Warning && level != KVTMsg_Message && !detail)
        return 0;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (level == KVTMsg_Message)
        outOfRange = std::strncmp(text, "Out of range", 12) == 0;
    // One line of the library's text: its line ends and indents are laid out for a terminal.
    char line[1024];
    size_t n = 0;
    for (const char *p = text; *p != '\0' && n + 1 < sizeof line; p++) {
        const bool blank = *p == '\n' || *p == ' ' || *p == '\t';
        if (blank && (n == 0 || line[n - 1] == ' '))
            continue;
        line[n++] = blank ? ' ' : *p;
    }
    while (n > 0 && line[n - 1] == ' ')
        n--;
    line[n] = '\0';
    if (error) {
        LogErrF(EC_General, "KVTTire: %s (%d)", line, level);
        return 0;
    }
    // The library's warnings and messages (data that do not reach where the car goes, support
    // points it could not add) are told in the session log as information: they say what the data
    // are, not that the run went wrong, and do not count against the warnings.
    if (n == 0)
        return 0;
    if (readingFile != nullptr)
        Log("KVTTire: %s (tire file '%s')\n", line, readingFile);
    else
        Log("KVTTire: %s%s\n", detail ? "  " : "", line);
    return 0;
}

void Tire_KVT_GetParams_VQ(tITTire *tire, tITTireParams *p)
{
    if (Tire_GetParams(tire, p) != 0)
        return;
    if (p->OVALLDIA <= 0)
        p->OVALLDIA = 0.6;
    if (p->RIMWIDTH <= 0)
        p->RIMWIDTH = 0.18415;
    else if (p->RIMWIDTH >= 1)
        p->RIMWIDTH *= 0.0254; // inches
    if (p->ASPRATIO >= 10)
        p->ASPRATIO *= 0.01; // percent
    if (p->NOMWIDTH <= 0)
        p->NOMWIDTH = 0.235;
    else if (p->NOMWIDTH >= 1)
        p->NOMWIDTH *= 0.001; // millimetres
    if (p->INTYTEMP <= 0)
        p->INTYTEMP = 293.15;
    if (p->AMBITEMP <= 0)
        p->AMBITEMP = 293.15;
    if (p->NOMDIAME <= 0)
        p->NOMDIAME = p->OVALLDIA > 0 ? 1.05 * p->OVALLDIA : 2 * p->ASPRATIO * p->NOMWIDTH + 0.4064;
    if (p->KROLRAD <= 0)
        p->KROLRAD = 0.5 * p->NOMDIAME * 0.95;
    if (p->RIMDIAM <= 0)
        p->RIMDIAM = p->NOMDIAME - 2 * p->ASPRATIO * p->NOMWIDTH;
    for (int k = 0; k < ITChar_N; k++) {
        if (p->LoadRange[k][0] > p->LoadRange[k][1])
            p->LoadRange[k][0] = p->LoadRange[k][1] = 0;
        if (p->SlipRange[k][0] > p->SlipRange[k][1])
            p->SlipRange[k][0] = p->SlipRange[k][1] = 0;
        if (p->SlipRange[k][1] < 0.15) {
            p->SlipRange[k][0] = -0.15;
            p->SlipRange[k][1] = 0.15;
        }
        if (p->ThirdRange[k][0] > p->ThirdRange[k][1])
            p->ThirdRange[k][0] = p->ThirdRange[k][1] = 0;
    }
}

void *Tire_KVT_New(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    std::string kind;
    int version = 0;
    const int fields = parseTireFileIdent(ident, kind, version);
    if (fields < 1) {
        LogErrF(EC_Init, "Tire %d: Wrong syntax in tire kind information (FileIdent=%s)", tireNo, ident);
        return nullptr;
    }
    if (kind != kKind) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d')", tireNo, ident, kKind, kVersion);
        return nullptr;
    }
    if (version != kVersion && version != 0) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, kKind, version, kVersion);
        return nullptr;
    }
    const char *name = iGetStr(inf, "ITFName");
    if (name == nullptr || name[0] == '\0') {
        if (name != nullptr)
            LogErrF(EC_Init, "No value '%s', file '%s'", "ITFName", infoFileName(inf));
        return nullptr;
    }
    char *path = locateTireDataFile(dir, name);
    if (path == nullptr)
        return nullptr;

    auto *t = static_cast<KVTInstance *>(std::calloc(1, sizeof(KVTInstance)));
    if (t == nullptr) {
        std::free(path);
        return nullptr;
    }
    Tire_Head_Init(&t->head);
    t->head.TireNo = tireNo;
    if (TireShellHooks.SoftNewHead != nullptr && TireShellHooks.SoftNewHead(&t->head) < 0) {
        std::free(path);
        deleteInstance(t);
        return nullptr;
    }
    readingFile = path;
    outOfRange = false;
    t->tire = TireCreate(path, t->head.RoadEval, roadOrRigPlates, nullptr, nullptr, tireErrorHandler, nullptr);
    readingFile = nullptr;
    if (t->tire == nullptr) {
        std::free(path);
        DefaultErrorHandler(KVTMsg_Fatal, "Couldn't initialize the tire -> Exit");
        deleteInstance(t);
        return nullptr;
    }
    t->tire->TireNo = tireNo;
    double load = 0, limit = 0, force = 0;
    const int cut = Tire_FrictionBelowForce(t->tire, &load, &limit, &force);
    // A fit of noisy data gives a friction table that cuts the lateral force well below the fit:
    // the car then corners and brakes on far less grip than the data hold, without any error.
    if (cut > 0 && firstTimeThisStart(std::string("KVTTIRE friction\n") + path))
        LogWarnF(EC_Init,
                 "Tire %d %s: tire file '%s': the lateral friction limit lies well below the fitted lateral force at "
                 "%d of its 20 loads and sides (at %.0f N: %.0f N of %.0f N), and the lateral force is cut there; "
                 "smooth the measurements (ITSRHO) or check them",
                 tireNo, kKind, path, cut, load, limit, force);

    tITTireParams p{};
    Tire_KVT_GetParams_VQ(t->tire, &p);
    t->head.RollResistKind = TireRollResist_TrqLoad;
    t->head.RollResistFactor = p.ITRORETL;
    t->head.KinRollRadius = p.KROLRAD;
    t->head.Radial_Stiffness = p.ITVS;
    t->head.Radial_Damping = p.ITVD;
    t->head.NomRadius = p.NOMDIAME / 2;
    t->head.RimRadius = p.RIMDIAM / 2;
    t->head.NomWidth = p.NOMWIDTH;
    t->head.FLoadMax = std::max({0.0, p.LoadRange[ITChar_Fx][1], p.LoadRange[ITChar_Fy][1], p.LoadRange[ITChar_Mz][1],
                                 p.LoadRange[ITChar_Mx][1]});
    if (Tire_New_Head(&t->head, inf, tireNo, side, twin) < 0) {
        std::free(path);
        deleteInstance(t);
        return nullptr;
    }
    countSide(t, path, t->head.Side, tireNo);
    std::free(path);
    t->tire->AddParam = 0;
    t->tire->UpdateStates = 1;
    return t;
}

int Tire_KVT_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<KVTInstance *>(inst);
    tITTire *T = t->tire;
    const int mode = IF->CalcMode;
    if (mode == TireCalcSteadyState) {
        // Steady state at a requested load: an upright wheel inclined by gamma, its height found.
        T->UpdateStates = 1;
        T->dt = dt;
        T->Time = SimCore.Time;
        T->Mode = 0;
        T->Mu = IF->muRoad;
        const double g = IF->InclinAngle, cg = std::cos(g), sg = std::sin(g);
        const double mat[9] = {1, 0, 0, 0, cg, -sg, 0, sg, cg};
        std::memcpy(T->WC_Mat, mat, sizeof mat);
        T->WC_Vel[0] = IF->P_v0_W[0];
        T->WC_Vel[1] = IF->P_v0_W[1];
        T->WC_Vel[2] = 0;
        T->WC_Omega[0] = T->WC_Omega[1] = T->WC_Omega[2] = 0;
        T->AddParam = 0;
        T->RotV = IF->vBelt / t->head.KinRollRadius;
        const double fz = IF->Frc_W[2] < 0 ? 0.001 : IF->Frc_W[2];
        const double c = t->head.Radial_Stiffness;
        double z = (t->head.KinRollRadius - fz / c) * cg;
        T->WC_Pos[0] = T->WC_Pos[1] = 0;
        for (int i = 0; i < 1000; i++) {
            T->WC_Pos[2] = z;
            TireEval(T);
            const double d = fz - T->Frc_W[2];
            if (std::fabs(d) <= 0.1)
                break;
            z += cg * (-d / c);
        }
        outOfRange = false;
    } else {
        // Number by number: the caller has just written them so, and a copy of two at once would
        // wait for its stores to leave the store buffer.
        for (int k = 0; k < 3; k++) {
            T->WC_Pos[k] = IF->WC_t_0[k];
            T->WC_Vel[k] = IF->WC_v_C[k];
            T->WC_Omega[k] = IF->WC_omega_C[k];
            for (int j = 0; j < 3; j++)
                T->WC_Mat[3 * k + j] = IF->C_Tr[k][j];
        }
        T->RotV = IF->Rim_rotv;
        switch (mode) {
        case TireCalc_Unknown:
        case TireCalcSim:
        case TireCalcEnd:
            T->dt = dt;
            T->Time += dt;
            T->Mode = 4;
            T->UpdateStates = 1;
            break;
        case TireCalcInit:
            T->Mode = 3;
            T->UpdateStates = 0;
            T->Time = 0;
            T->WC_Vel[0] = T->WC_Vel[1] = T->WC_Vel[2] = 0;
            T->RotV = 0;
            break;
        case TireCalcPrepModel:
        case TireCalcPrepOrient:
            T->Mode = 12;
            T->UpdateStates = 0;
            T->WC_Vel[0] = T->WC_Vel[1] = T->WC_Vel[2] = 0;
            T->RotV = 0;
            break;
        case TireCalcPrepWhlPlane:
        case TireCalcPrepWhlRoad:
            T->Mode = 12;
            T->UpdateStates = 0;
            break;
        default: break;
        }
        const int rc = TireEval(T);
        outOfRange = false;
        if (rc < 0) {
            LogErrF(EC_Sim, "KVTTire: Tire %d returns error %d", t->head.TireNo, rc);
            return -1;
        }
        if (T->OnRoad == 0 && mode == TireCalcSim) {
            LogErrF(EC_Sim, "Vehicle leaves road at x=%.2g, y=%.2g (SP Sim/7)", T->WC_Pos[0], T->WC_Pos[1]);
            return -1;
        }
    }

    if (mode != TireCalcSteadyState) {
        IF->muRoad = T->Mu;
        IF->Frc_W[2] = T->Frc_W[2];
    }
    IF->onRoad = T->OnRoad;
    IF->Alpha = T->SlipAngle;
    IF->Slp = T->LongSlip;
    IF->Frc_W[0] = T->Frc_W[0];
    IF->Frc_W[1] = T->Frc_W[1];
    std::memcpy(IF->FrcC, T->Frc_WC, sizeof IF->FrcC);
    std::memcpy(IF->Trq_W, T->Trq_W, sizeof IF->Trq_W);
    std::memcpy(IF->TrqC, T->Trq_WC, sizeof IF->TrqC);
    const double *o = IF->TwinOffset_C;
    if (std::fabs(o[1]) > 0.01) {
        const double *F = T->Frc_WC;
        IF->TrqC[0] += o[1] * F[2] - o[2] * F[1];
        IF->TrqC[1] += o[2] * F[0] - o[0] * F[2];
        IF->TrqC[2] += o[0] * F[1] - o[1] * F[0];
    }
    IF->dFx_drotv = T->dFx_dRotV;
    IF->rLoaded = T->RLoaded;
    IF->rBelt_eff = T->RRoll;
    IF->vBelt = T->RRoll * IF->Rim_rotv;
    std::memcpy(IF->CP_t_0, T->CP_Pos, sizeof IF->CP_t_0);
    IF->InclinAngle = T->InclAngle;
    std::memcpy(IF->Z_W_0, T->RoadNormal, sizeof IF->Z_W_0);
    for (int k = 0; k < 3; k++)
        IF->CP_0[k] = T->CP_Pos[k] - IF->WC_t_0[k];
    if (mode == TireCalcSteadyState)
        return 0;
    // The contact frame and the contact point's velocity in it, for the car's wheel outputs and
    // steering-axis geometry, which read them of every tire.
    contactFrame(T->RoadNormal, IF->C_Tr, IF->W_Tr);
    double v[3], vP[3];
    const double *w = IF->WC_omega_C, *r = T->CP_Vec;
    const double *vc = IF->WC_v_C;
    const double wxr[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2], w[0] * r[1] - w[1] * r[0]};
    for (int k = 0; k < 3; k++)
        v[k] = vc[k] + wxr[k];
    for (int k = 0; k < 3; k++)
        vP[k] = IF->C_Tr[k][0] * v[0] + IF->C_Tr[k][1] * v[1] + IF->C_Tr[k][2] * v[2];
    for (int j = 0; j < 3; j++)
        IF->P_v0_W[j] = IF->W_Tr[0][j] * vP[0] + IF->W_Tr[1][j] * vP[1] + IF->W_Tr[2][j] * vP[2];
    return 0;
}

void Tire_KVT_Delete(void *inst)
{
    deleteInstance(static_cast<KVTInstance *>(inst));
}

int Tire_Register_KVTTire(void)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 1;
    d.Tire.New = reinterpret_cast<tModelOp>(Tire_KVT_New);
    d.Tire.Calc = reinterpret_cast<tModelOp>(Tire_KVT_Calc);
    d.Tire.Delete = reinterpret_cast<tModelOp>(Tire_KVT_Delete);
    d.Tire.OwnRoadContact = 1;
    return Model_RegisterKVT(ModelClass_Tire, kKind, &d);
}

} // extern "C"
