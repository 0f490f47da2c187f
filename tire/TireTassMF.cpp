// TireTassMF.cpp — the kind "TASS_MF" (the names "TNO_MF61" and "TNO_MF62" share it and are
// refused here): a wheel on the outside MF-Tyre/MF-Swift library, loaded at run time and shared by
// all tires. The library finds the road through the road function it is handed, so the kind has its
// own road contact and fills the contact members of the shell's record from the library's outputs.
#include "Tire.h"
#include "TirePriv.h"
#include "TireTassMFPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace vq::tire;
using namespace vq::tire::tassmf;

namespace {

constexpr const char *kKind = "TASS_MF";

struct TassTire {
    tTireHead head; // must stay first: the shell reads it through the instance
    std::string propPath;
    long propModTime = 0;
    STI v;
    bool initialised = false, prepared = false, counted = false;
    double R0 = 0, freeRadius = 0, QFZ1 = 0, QFZ2 = 0, Fz0 = 0, pressFactor = 1;
    std::string quantPrefix;
};

// Holds the quantities of deleted instances (only the first outputs are quantities, so a fixed
// array: the entries keep pointing into it).
double dummyVars[kMinVars];
int dummyIdTyre;

const struct {
    int index;
    const char *name, *unit;
} kVars[] = {
    {0, "contact_point_force_longitudinal", "N"},
    {1, "contact_point_force_lateral", "N"},
    {2, "contact_point_force_vertical", "N"},
    {3, "contact_point_moment_roll", "Nm"},
    {4, "contact_point_moment_pitch", "Nm"},
    {5, "contact_point_moment_yaw", "Nm"},
    {6, "slip_ratio_longitudinal", ""},
    {7, "slip_angle_lateral", "rad"},
    {8, "inclination_angle", "rad"},
    {9, "turn_slip", "1/m"},
    {10, "contact_point_velocity_longitudinal", "m/s"},
    {11, "loaded_radius", "m"},
    {12, "effective_rolling_radius", "m"},
    {13, "deflection_vertical", "m"},
    {14, "contact_patch_length", "m"},
    {15, "pneumatic_trail", "m"},
    {16, "peak_friction_longitudinal", ""},
    {17, "peak_friction_lateral", ""},
    {18, "relaxation_length_longitudinal", "m"},
    {19, "relaxation_length_lateral", "m"},
    {20, "slip_velocity_longitudinal", "m/s"},
    {21, "slip_velocity_lateral", "m/s"},
    {22, "compression_velocity_vertical", "m/s"},
    {23, "angular_velocity_yaw", "m/s"},
    {30, "contact_point_coordinate_x", "m"},
    {31, "contact_point_coordinate_y", "m"},
    {32, "contact_point_coordinate_z", "m"},
    {33, "road_normal_component_x", ""},
    {34, "road_normal_component_y", ""},
    {35, "road_normal_component_z", ""},
    {36, "effective_road_height", "m"},
    {37, "effective_road_slope", "rad"},
    {38, "effective_road_curvature", "1/m"},
    {39, "effective_road_banking", "rad"},
};

bool sizeOk(int n)
{
    return n >= 0 && n <= kMaxSize;
}

void declOn(double *vars, int *idtyre, const std::string &prefix)
{
    tDDefPrefix *p = DDefaultCreate("%s", prefix.c_str());
    for (const auto &k : kVars) {
        std::string words = k.name;
        std::replace(words.begin(), words.end(), '_', ' ');
        DDefMeaning(("the outside tire library's output \"" + words + "\", in its own axes and signs").c_str());
        DDefDouble4(p, k.name, k.unit, &vars[k.index], DVA_None);
    }
    DDefMeaning("number the outside tire library gives this tire");
    DDefInt(p, "idtyre", "", idtyre, DVA_None);
    DDefaultDelete(p);
}

void deleteInstance(TassTire *t)
{
    if (t == nullptr)
        return;
    if (!t->quantPrefix.empty())
        Tire_TASS_MF_DeclQuants_dyn(nullptr, t->quantPrefix.c_str());
    if (t->initialised) {
        t->v.JOBFLG = 99;
        TNO_TyreMain_Calc(t->v, t->head.TireNo);
    }
    const int n = t->head.TireNo;
    if (n >= 0 && n < kNRoad) {
        RoadEntry &e = lib.road[n];
        if (t->head.Twin) {
            e.roadEvalTwin = nullptr;
            e.headTwin = nullptr;
        } else {
            e.roadEval = nullptr;
            e.head = nullptr;
        }
    }
    Tire_Head_Init(&t->head);
    if (t->counted && --lib.nTires == 0)
        UnloadDll();
    delete t;
}

} // namespace

extern "C" {

void Tire_TASS_MF_Realloc(void *inst)
{
    auto *t = static_cast<TassTire *>(inst);
    STI &v = t->v;
    v.DEQVAR.assign(v.NDEQVR, 0);
    v.DEQINI.assign(v.NDEQVR, 0);
    v.DEQDER.assign(v.NDEQVR, 0);
    v.TYPARR.assign(v.NTYPAR, 0);
    // The kind reads the first 40 outputs whatever the library reports.
    v.VARINF.assign(v.NVARS > kMinVars ? v.NVARS : kMinVars, 0);
    v.WRKARR.assign(v.NWORK, 0);
    v.IWRKAR.assign(v.NIWORK, 0);
}

void Tire_TASS_MF_DeclQuants_dyn(void *inst, const char *prefix)
{
    if (inst == nullptr) {
        std::memset(dummyVars, 0, sizeof dummyVars);
        dummyIdTyre = 0;
        declOn(dummyVars, &dummyIdTyre, prefix);
        return;
    }
    auto *t = static_cast<TassTire *>(inst);
    declOn(t->v.VARINF.data(), &t->v.IDTYRE, prefix);
}

void Tire_TASS_MF_DeclQuants(void *inst)
{
    auto *t = static_cast<TassTire *>(inst);
    if (t == nullptr)
        return;
    t->quantPrefix = quantPrefix("TASS_MFS", t->head.TireNo, t->head.Twin);
    Tire_TASS_MF_DeclQuants_dyn(t, t->quantPrefix.c_str());
}

int Tire_TASS_MF_ParamsChanged(void *inst)
{
    auto *t = static_cast<TassTire *>(inst);
    if (t == nullptr || t->propPath.empty())
        return 1;
    return PathModTime(t->propPath.c_str()) != t->propModTime;
}

void *Tire_TASS_MF_New(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    tInfos *sim = SimCore.SimParam;
    lib.debug = sim != nullptr ? iGetIntOpt(sim, "TASS_MF.Debug", 0) : 0;
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    std::string kind;
    int version = 0;
    parseTireFileIdent(ident, kind, version);
    if (kind == "TNO_MF61" || kind == "TNO_MF62") {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: %s not supported on this platform.", kind.c_str());
        return nullptr;
    }
    if (kind != kKind) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d')", tireNo, ident, kKind, 1);
        return nullptr;
    }
    if (version != 1) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, kKind, version, 1);
        return nullptr;
    }
    if (tireNo < 0 || tireNo >= kNRoad) {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: Tire %d: tire number out of range", tireNo);
        return nullptr;
    }
    if (lib.handle == nullptr) {
        if (lib.debug)
            Log(":::     Loading TASS MF-Tyre/MF-Swift library\n");
        // A key given empty names the project directory, as any other value is joined to it.
        const std::string path = libraryPath(sim != nullptr ? iGetStrOpt(sim, "TASS_MF.LibPath", nullptr) : nullptr,
                                             SimCore.AppDir, SimCore.ProductDir);
        if (LoadDll(path) != 0)
            return nullptr;
    }
    timeSource = &SimCore.Time;
    auto *t = new (std::nothrow) TassTire;
    if (t == nullptr)
        return nullptr;
    std::memset(&t->head, 0, sizeof t->head);
    Tire_Head_Init(&t->head);
    t->head.TireNo = tireNo;
    t->head.Twin = twin;
    t->counted = true;
    ++lib.nTires;
    lib.logGenMsg = sim != nullptr ? iGetIntOpt(sim, "TASS_MF.LogGenMsg", 0) : 0;
    STI &v = t->v;
    v.JOBFLG = 1;
    v.IDTYRE = 10 * (tireNo + 1) + twin;
    if (!lib.sizesKnown) {
        if (TNO_TyreMain_Calc(v, tireNo) != 0) {
            deleteInstance(t);
            return nullptr;
        }
        if (!sizeOk(v.NTYPAR) || !sizeOk(v.NDEQVR) || !sizeOk(v.NVARS) || !sizeOk(v.NWORK) || !sizeOk(v.NIWORK)) {
            LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: Tire %d: the library reports array sizes out of range", tireNo);
            deleteInstance(t);
            return nullptr;
        }
        lib.NTYPAR = v.NTYPAR;
        lib.NDEQVR = v.NDEQVR;
        lib.NVARS = v.NVARS;
        lib.NWORK = v.NWORK;
        lib.NIWORK = v.NIWORK;
        lib.sizesKnown = true;
    } else {
        v.NTYPAR = lib.NTYPAR;
        v.NDEQVR = lib.NDEQVR;
        v.NVARS = lib.NVARS;
        v.NWORK = lib.NWORK;
        v.NIWORK = lib.NIWORK;
    }
    Tire_TASS_MF_Realloc(t);

    const char *propName = iGetStr(inf, "AdamsPropertyFile");
    if (propName == nullptr || *propName == '\0') {
        if (propName != nullptr)
            LogErrF(EC_Init, "No value '%s', file '%s'", "AdamsPropertyFile", infoFileName(inf));
        deleteInstance(t);
        return nullptr;
    }
    char *located = locateTireDataFile(dir, propName);
    t->propPath = located != nullptr ? located : "";
    std::free(located);
    if (t->propPath.size() >= sizeof v.CHTDST) {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: property file path '%s' is longer than %zu characters",
                t->propPath.c_str(), sizeof v.CHTDST - 1);
        deleteInstance(t);
        return nullptr;
    }
    t->propModTime = PathModTime(t->propPath.c_str());
    std::snprintf(v.CHTDST, sizeof v.CHTDST, "%s", t->propPath.c_str());
    v.NCHTDS = static_cast<int>(t->propPath.size());
    PropFileNotes notes(t->propPath);
    if (readPropertyFile(inf, t->propPath.c_str(), notes) != 0) {
        deleteInstance(t);
        return nullptr;
    }
    // the keys the coupling reads itself: a property file line that is no value refuses the tire
    KeyReader keys(inf, "Tire " + std::to_string(tireNo) + " " + kKind);
    keys.alsoFrom(t->propPath.c_str(), &notes);

    long iswtch = iGetLongOpt(inf, "ISWTCH", 0);
    if (iswtch == 0)
        iswtch = keys.longOpt("Model.ISWTCH", 0);
    if (iswtch != 0) {
        v.ISWTCH = static_cast<int>(iswtch);
    } else {
        const SwitchWord w = switchWord(inf, tireNo);
        if (!w.ok) {
            deleteInstance(t);
            return nullptr;
        }
        v.ISWTCH = w.word;
        if (w.roadMethod != 3 && w.roadMethod != 0)
            LogWarnF(EC_Init, "Road Method not set to external Road\n");
        if (w.contactMethod == 0)
            LogWarnF(EC_Init, "Single-point contact not supported with external road\n");
    }

    v.CHRDST[0] = '\0';
    v.NCHRDS = 0;
    v.JOBFLG = 2;
    if (TNO_TyreMain_Calc(v, tireNo) != 0) {
        deleteInstance(t);
        return nullptr;
    }
    Tire_TASS_MF_Realloc(t);
    t->initialised = true;

    Tire_Head_Init(&t->head);
    t->head.TireNo = tireNo;
    t->head.Twin = twin;
    t->R0 = keys.opt("Dim.UNLOADED_RADIUS", 0.3);
    t->freeRadius = keys.opt("Vertical.Q_RE0", 1) * t->R0;
    t->Fz0 = keys.opt("Vertical.FNOMIN", 4000);
    double cz = keys.opt("Vertical.VERTICAL_STIFFNESS", 200000);
    t->QFZ2 = keys.opt("Vertical.Q_FZ2", 0);
    const double q = cz * t->R0 / t->Fz0;
    t->QFZ1 = keys.opt("Vertical.Q_FZ1", std::sqrt(std::fmax(0.0, q * q - 4 * t->QFZ2)));
    const double p = keys.opt("OperCond.INFLPRES", -1), p0 = keys.opt("OperCond.NOMPRES", -1),
                 pfz1 = keys.opt("Vertical.PFZ1", -1);
    t->pressFactor = 1;
    if (p != -1 && p0 != -1 && pfz1 != -1 && p0 != 0)
        t->pressFactor = 1 + pfz1 * (p * 1e-5 - p0 * 1e-5) / (p0 * 1e-5);
    cz *= t->pressFactor;
    const double width = keys.opt("Dim.WIDTH", 0.2), rim = keys.opt("Dim.RIM_RADIUS", t->R0 - 0.1);
    iSetFStr(inf, "Radial.Stiffness", "%.17g", cz);
    iSetFStr(inf, "Radial.Damping", "%.17g", keys.opt("Vertical.VERTICAL_DAMPING", 500));
    iSetFStr(inf, "FLoadMax", "%.17g", keys.opt("FLoadMax", t->Fz0));
    iSetFStr(inf, "NomWidth", "%.17g", width);
    iSetFStr(inf, "NomRadius", "%.17g", t->R0);
    iSetFStr(inf, "KinRollRadius", "%.17g", 0.98 * t->R0);
    iSetFStr(inf, "AspectRatio", "%.17g", keys.opt("Dim.ASPECT_RATIO", (t->R0 - rim) / (width != 0 ? width : 0.2)));
    iSetFStr(inf, "RimRadius", "%.17g", rim);
    if (Tire_New_Head(&t->head, inf, tireNo, side, twin) < 0) {
        deleteInstance(t);
        return nullptr;
    }

    RoadEntry &e = lib.road[tireNo];
    e.onRoad = 0;
    e.twin = twin;
    e.mode8Friction = 0;
    if (twin) {
        e.roadEvalTwin = t->head.RoadEval;
        e.headTwin = &t->head;
    } else {
        e.roadEval = t->head.RoadEval;
        e.head = &t->head;
    }

    const int dynamics = (v.ISWTCH / 10) % 10;
    if (dynamics == 3 || dynamics == 4) {
        // The rigid ring's belt is the library's: the wheel body keeps only the rim.
        iSetFStr(inf, "Wheel.mass", "%.17g", keys.opt("Wheel.mass", 0) - keys.opt("Inertia.BELT_MASS", 0));
        double I[3] = {0, 0, 0};
        const double zero[3] = {0, 0, 0};
        double *given = iGetFixedTableOpt2(inf, "Wheel.I", const_cast<double *>(zero), 3, 1);
        std::memcpy(I, given, sizeof I);
        if (given != zero)
            std::free(given);
        iSetFStr(inf, "Wheel.I", "%.4f %.4f %.4f", I[0] - keys.opt("Inertia.BELT_IXX", 0),
                 I[1] - keys.opt("Inertia.BELT_IYY", 0), I[2] - keys.opt("Inertia.BELT_IXX", 0));
    }
    notes.warnRest(keys.label().c_str());
    if (keys.errors() > 0) {
        LogErrF(EC_Init, "%s: Initialization failed, file '%s'", keys.label().c_str(), infoFileName(inf));
        deleteInstance(t);
        return nullptr;
    }
    Tire_TASS_MF_DeclQuants(t);
    return t;
}

int Tire_TASS_MF_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<TassTire *>(inst);
    STI &v = t->v;
    const int n = t->head.TireNo;
    RoadEntry &e = lib.road[n];
    const int mode = IF->CalcMode;
    e.calcMode = mode;
    if (mode == TireCalcSteadyState) {
        const int saved = v.ISWTCH;
        v.JOBFLG = 0;
        const int road = saved / 10000, sideDigit = (saved / 1000) % 10;
        v.ISWTCH = 10000 * road + 1000 * sideDigit + 100 + (saved % 10);
        e.mode8Friction = IF->muRoad;
        const double g = IF->InclinAngle, cg = std::cos(g), sg = std::sin(g);
        // Rotation about x by the inclination, in column order.
        const double rot[9] = {1, 0, 0, 0, cg, sg, 0, -sg, cg};
        std::memcpy(v.TRAMAT, rot, sizeof rot);
        const double fz = IF->Frc_W[2] > 0 ? IF->Frc_W[2] : 0.001;
        const double c = t->head.Radial_Stiffness;
        double z = cg * (t->head.NomRadius - fz / c);
        v.DIS[0] = v.DIS[1] = 0;
        v.VEL[0] = IF->P_v0_W[0];
        v.VEL[1] = IF->P_v0_W[1];
        v.VEL[2] = 0;
        v.OMEGA[0] = v.OMEGA[1] = v.OMEGA[2] = 0;
        v.OMEGAR = IF->Rim_rotv;
        int rc = 0;
        for (int i = 0; i < 1000; i++) {
            v.DIS[2] = z;
            if ((rc = TNO_TyreMain_Calc(v, n)) != 0)
                break;
            const double d = fz - v.VARINF[2];
            if (std::fabs(d) <= 0.01)
                break;
            z += cg * (-d / c);
        }
        v.ISWTCH = saved;
        if (rc != 0)
            return -1;
    } else {
        std::memcpy(v.DIS, IF->WC_t_0, sizeof v.DIS);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                v.TRAMAT[c * 3 + r] = IF->C_Tr[r][c];
        for (int r = 0; r < 3; r++) {
            v.VEL[r] = IF->C_Tr[r][0] * IF->WC_v_C[0] + IF->C_Tr[r][1] * IF->WC_v_C[1] + IF->C_Tr[r][2] * IF->WC_v_C[2];
            v.OMEGA[r] = IF->C_Tr[r][0] * IF->WC_omega_C[0] + IF->C_Tr[r][1] * IF->WC_omega_C[1] +
                         IF->C_Tr[r][2] * IF->WC_omega_C[2];
        }
        v.ANGTWC = IF->Rim_rot;
        v.OMEGAR = IF->Rim_rotv;
        if (mode == TireCalc_Unknown || mode == TireCalcInit || mode == TireCalcEnd)
            return 0;
        if (mode == TireCalcPrepModel || mode == TireCalcPrepOrient) {
            v.VEL[0] = v.VEL[1] = v.VEL[2] = 0;
            v.OMEGA[0] = v.OMEGA[1] = v.OMEGA[2] = 0;
            v.OMEGAR = 0;
            if (!t->prepared) {
                v.JOBFLG = 6;
                if (TNO_TyreMain_Calc(v, n) != 0)
                    return -1;
                t->prepared = true;
            }
        }
        v.JOBFLG = 0;
        if (TNO_TyreMain_Calc(v, n) != 0)
            return -1;
    }

    const double *V = v.VARINF.data();
    std::memcpy(IF->FrcC, v.FORCE, sizeof IF->FrcC);
    IF->onRoad = e.onRoad;
    std::memcpy(IF->TrqC, v.TORQUE, sizeof IF->TrqC);
    const double *o = IF->TwinOffset_C, *F = v.FORCE;
    if (std::fabs(o[1]) > 0.01) {
        IF->TrqC[0] += o[1] * F[2] - o[2] * F[1];
        IF->TrqC[1] += o[2] * F[0] - o[0] * F[2];
        IF->TrqC[2] += o[0] * F[1] - o[1] * F[0];
    }
    if (mode != TireCalcSteadyState) {
        IF->Frc_W[2] = V[2];
        IF->muRoad = V[16];
    }
    IF->Frc_W[0] = V[0];
    IF->Frc_W[1] = V[1];
    IF->Trq_W[0] = V[3];
    IF->Trq_W[1] = V[4];
    IF->Trq_W[2] = V[5];
    IF->Slp = V[6];
    IF->Alpha = V[7];
    IF->InclinAngle = V[8];
    IF->TurnSlp = V[9];
    IF->P_v0_W[0] = V[10];
    IF->P_v0_W[1] = V[21];
    IF->P_v0_W[2] = V[22];
    IF->Rim_turnv = V[23];
    IF->rLoaded = V[11];
    IF->rBelt_eff = V[12];
    IF->vBelt = V[12] * IF->Rim_rotv;
    for (int k = 0; k < 3; k++) {
        IF->CP_t_0[k] = V[30 + k];
        IF->CP_0[k] = IF->CP_t_0[k] - IF->WC_t_0[k];
        IF->Z_W_0[k] = V[33 + k];
    }
    // The tire frame W: x along the spin axis crossed with the road normal, z the normal.
    const double *nz = IF->Z_W_0;
    const double spin[3] = {IF->C_Tr[0][1], IF->C_Tr[1][1], IF->C_Tr[2][1]};
    double x[3] = {spin[1] * nz[2] - spin[2] * nz[1], spin[2] * nz[0] - spin[0] * nz[2],
                   spin[0] * nz[1] - spin[1] * nz[0]};
    const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double &c : x)
        c = len > 0 ? c / len : 0;
    const double y[3] = {nz[1] * x[2] - nz[2] * x[1], nz[2] * x[0] - nz[0] * x[2], nz[0] * x[1] - nz[1] * x[0]};
    for (int k = 0; k < 3; k++) {
        IF->W_Tr[k][0] = x[k];
        IF->W_Tr[k][1] = y[k];
        IF->W_Tr[k][2] = nz[k];
    }

    if (mode == TireCalcPrepModel || mode == TireCalcPrepOrient) {
        // A simple vertical law until the model runs.
        const double d = (t->freeRadius - IF->rLoaded) / t->R0;
        const double f = t->pressFactor * t->Fz0;
        const double fz = d > 0 ? (t->QFZ1 * d + t->QFZ2 * d * d) * f : t->QFZ1 * d * f;
        IF->Frc_W[0] = IF->Frc_W[1] = 0;
        IF->Frc_W[2] = fz;
        IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
        if (TireShellHooks.Frc2WC != nullptr)
            TireShellHooks.Frc2WC(&t->head, IF, dt);
    }
    return 0;
}

void Tire_TASS_MF_Delete(void *inst)
{
    deleteInstance(static_cast<TassTire *>(inst));
}

int Tire_Register_TASS_MF(void)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 1;
    d.Tire.New = reinterpret_cast<tModelOp>(Tire_TASS_MF_New);
    d.Tire.Calc = reinterpret_cast<tModelOp>(Tire_TASS_MF_Calc);
    d.Tire.Delete = reinterpret_cast<tModelOp>(Tire_TASS_MF_Delete);
    d.Tire.DeclQuants = reinterpret_cast<tModelOp>(Tire_TASS_MF_DeclQuants);
    d.Tire.ParamsChanged = reinterpret_cast<tModelOp>(Tire_TASS_MF_ParamsChanged);
    d.Tire.OwnRoadContact = 1;
#ifdef _WIN32
    // The Windows program has kinds of their own for the TNO names.
    for (const char *name : {"TASS_MF"}) {
#else
    for (const char *name : {"TNO_MF61", "TNO_MF62", "TASS_MF"}) {
#endif
        // the names stop at the first one taken: the names after it stay unregistered
        if (const int r = Model_RegisterKVT(ModelClass_Tire, name, &d); r != 0)
            return r;
    }
    return 0;
}

} // extern "C"
