// CarData.cpp — the car's own data set: limits, the input system's origin, the body and its split
// into two parts, the flexible joint, hitch, aero marker, vehicle loads and trim loads, the point of
// interest, jacks, points of attack of virtual forces, track widths and axle positions, the body
// sums the equations use; and the default data set of a test run without a vehicle.
#include "CarPriv.h"

#include "Aero.h"
#include "BdySensor.h"
#include "Car_Susp.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Susp.h"
#include "VhclModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vq::carmodel;

namespace vq::carmodel {

bool readVec3(tInfos *inf, const char *key, double out[3])
{
    if (inf == nullptr)
        return false;
    int n = 0;
    double *v = InfoGetTable(inf, key, 1, &n);
    const bool ok = v != nullptr && n == 3;
    if (ok)
        copy3(out, v);
    free(v);
    return ok;
}

void toFr1(double pos[3])
{
    for (int k = 0; k < 3; k++)
        pos[k] -= car.RefPointInputSystem[k];
}

} // namespace vq::carmodel

namespace {

const char *const vhclMsg = "Vehicle: ";

double meanX(std::initializer_list<int> wheels)
{
    double s = 0;
    for (int w : wheels)
        s += car.pSuspMod[w]->WCBdy.pos[0];
    return s / (double)wheels.size();
}

// Front and rear axle x: the mean of their wheel carriers.
void axleX(double *xF, double *xR)
{
    const int nW = wheelCount();
    *xF = nW >= 8 ? meanX({0, 1, 6, 7}) : nW >= 2 ? meanX({0, 1}) : 0.0;
    *xR = nW >= 6 ? meanX({2, 3, 4, 5}) : nW >= 4 ? meanX({2, 3}) : 0.0;
}

// One body split into halves before and behind its centre of mass, together the body as read.
// The shift a keeps both halves' inertias non-negative.
void splitBody(const tBdy &whole, tBdy &front, tBdy &rear)
{
    double xF = 0, xR = 0;
    axleX(&xF, &xR);
    const double m = whole.mass, x = whole.pos[0];
    double a = std::fmin(std::sqrt(std::fmax(whole.I[1][1], 0.0) / m),
                         std::fmin(0.5 * std::fabs(xF - x), 0.5 * std::fabs(xR - x)));
    if (a == 0)
        a = 1;
    // A half of m/2 shifted by a loses m/2 a^2 of its Iyy and Izz about its own centre.
    a = std::fmin(a, std::sqrt(std::fmax(std::fmin(whole.I[1][1], whole.I[2][2]), 0.0) / m));
    tBdy half = whole;
    half.mass = 0.5 * m;
    half.weight = 0.5 * whole.weight;
    for (auto &row : half.I)
        for (double &v : row)
            v *= 0.5;
    front = half;
    rear = half;
    const double dF[3] = {a, 0, 0}, dR[3] = {-a, 0, 0};
    Bdy_CoMShift(&front, dF);
    Bdy_CoMShift(&rear, dR);
}

// The main body; false after logging.
bool readBody(tInfos *vhcl, double comOut[3])
{
    Bdy_Clear(&car.A.Bdy1);
    Bdy_Clear(&car.B.Bdy1);
    tBdy total{};
    bool ok = true;
    if (iEntryExists(vhcl, "Body.mass")) {
        tBdy b;
        if (iGetBdy(vhcl, "Body", &b) < 0) {
            ok = false;
        } else if (!(b.mass > 0)) {
            iLogBadValue(vhcl, "Body.mass", nullptr, "must be greater than 0");
            ok = false;
        } else {
            toFr1(b.pos);
            splitBody(b, car.A.Bdy1, car.B.Bdy1);
            total = b;
        }
    }
    if (iEntryExists(vhcl, "BodyA.mass") || iEntryExists(vhcl, "BodyB.mass")) {
        Bdy_Clear(&car.A.Bdy1);
        Bdy_Clear(&car.B.Bdy1);
        for (auto [prefix, body] : {std::pair{"BodyA", &car.A.Bdy1}, std::pair{"BodyB", &car.B.Bdy1}}) {
            const int rc = iGetBdyOpt(vhcl, prefix, body);
            if (rc < 0) {
                LogErrF(EC_Init, "%sCan't read body '%s'", vhclMsg, prefix);
                ok = false;
            } else if (rc != 1) {
                toFr1(body->pos);
            }
        }
        Bdy_Clear(&total);
        Bdy_Add(&total, &car.A.Bdy1);
        Bdy_Add(&total, &car.B.Bdy1);
    }
    // A car without a body mass starts and then falls over within milliseconds: required.
    if (ok && !(total.mass > 0)) {
        LogErrF(EC_Init,
                "%sBody.mass: the car body has no mass (neither 'Body.mass' nor 'BodyA.mass' and "
                "'BodyB.mass' give one), file '%s'",
                vhclMsg, iGetFilename(vhcl));
        ok = false;
    }
    for (int k = 0; k < 3; k++)
        comOut[k] = total.pos[k] + car.RefPointInputSystem[k];
    return ok;
}

// The cycle moves the body on its dampers explicitly: where their rate on the wheels' travel takes
// more than twice the sprung mass's momentum within a cycle, the body's velocity turns over every
// cycle (a rattle at half the cycle's rate) or runs away.
bool sprungMassCarried(tInfos *vhcl)
{
    const double h = SimCore.DeltaT;
    double rate = 0;
    const double sprung = car.ConBody1.mass, least = SuspMod_LeastSprungMass(car.pSuspMod, wheelCount(), h, &rate);
    if (sprung > least)
        return true;
    const bool parts = iEntryExists(vhcl, "BodyA.mass") || iEntryExists(vhcl, "BodyB.mass");
    const double body = car.A.Bdy1.mass + car.B.Bdy1.mass;
    char need[300];
    snprintf(need, sizeof need,
             "must be more than %.3g kg: on the dampers' %.4g N s/m on the wheels' travel a sprung mass of %.3g kg "
             "turns its motion over every cycle of %g s",
             least - (sprung - body), rate, sprung, h);
    iLogBadValue(vhcl, parts ? (iEntryExists(vhcl, "BodyA.mass") ? "BodyA.mass" : "BodyB.mass") : "Body.mass", nullptr,
                 need);
    return false;
}

bool readFlexJoint(tInfos *vhcl)
{
    auto &f = car.Flex;
    bool ok = true;
    if (!readVec3(vhcl, "Flex.JointFr1Fr1B.pos", f.JointFr1Fr1B)) {
        iGetDbl(vhcl, "Flex.JointFr1Fr1B.pos");
        ok = false;
    }
    toFr1(f.JointFr1Fr1B);
    f.rx = f.ry = f.rvx = f.rvy = f.rax = f.ray = 0;
    f.kAmplify[0] = iGetDblOpt(vhcl, "Flex.JointFr1Fr1B.k.x.Amplify", 1);
    f.kAmplify[1] = iGetDblOpt(vhcl, "Flex.JointFr1Fr1B.k.y.Amplify", 1);
    f.dAmplify[0] = iGetDblOpt(vhcl, "Flex.JointFr1Fr1B.d.x.Amplify", 1);
    f.dAmplify[1] = iGetDblOpt(vhcl, "Flex.JointFr1Fr1B.d.y.Amplify", 1);
    f.kAmplify[2] = f.dAmplify[2] = 0;
    const std::string kind = iGetStrOpt(vhcl, "Flex.JointFr1Fr1B.Kind", "");
    const LogErrorScope step; // any error of this step fails the joint
    if (kind == "Coeff" || kind == "TrqLin") {
        f.Kind = kind == "Coeff" ? 1 : 2;
        if (f.Kind == 1) {
            f.k[0] = iGetDbl(vhcl, "Flex.JointFr1Fr1B.k.x") * RadToDeg;
            f.k[1] = iGetDbl(vhcl, "Flex.JointFr1Fr1B.k.y") * RadToDeg;
        } else {
            // Both maps read, so that each one's fault is said; a missing one is a missing key.
            const char *const keys[2] = {"Flex.JointFr1Fr1B.k.x", "Flex.JointFr1Fr1B.k.y"};
            for (int i = 0; i < 2; i++) {
                const int rc = car_CarFlex_iGetSpringMap(vhcl, keys[i], &f.Map[i]);
                if (rc == -1)
                    iGetDbl(vhcl, keys[i]);
                if (rc != 0)
                    ok = false;
            }
        }
        f.d[0] = iGetDbl(vhcl, "Flex.JointFr1Fr1B.d.x") * RadToDeg;
        f.d[1] = iGetDbl(vhcl, "Flex.JointFr1Fr1B.d.y") * RadToDeg;
        f.k[2] = f.d[2] = 0;
        if (step.failed())
            ok = false;
    } else {
        LogErrF(EC_Init, "%sMissing or unknown entry '%s', key '%s'", vhclMsg, kind.c_str(), "Flex.JointFr1Fr1B.Kind");
        ok = false;
    }
    if (!ok) {
        for (tLinMap *&m : f.Map) {
            LMDelete(m);
            m = nullptr;
        }
        f.Kind = 0;
    }
    return ok;
}

// Mount index of a mount-frame name: 0 Fr1A, 1 Fr1B, 2 Cab, 3 Plf; -1 unknown.
int mountIndex(const std::string &frame)
{
    if (frame.empty() || frame == "Fr1" || frame == "Fr1A")
        return 0;
    if (frame == "Fr1B")
        return 1;
    if (frame == "FrCab")
        return car.Cab.InUse ? 2 : 0;
    if (frame == "FrPlf")
        return car.Plf.InUse ? 3 : 1;
    return -1;
}

tBdy *trimLoadOf(int idx)
{
    tBdy *t[4] = {&car.A.TrimLoad, &car.B.TrimLoad, &car.Cab.TrimLoad, &car.Plf.TrimLoad};
    return t[idx];
}

// A body added into a mounted body's own sum, its position taken relative to the mount point.
void addRelative(tBdy &sum, const tBdy &b, const tEMB &emb)
{
    tBdy rel = b;
    for (int k = 0; k < 3; k++)
        rel.pos[k] -= emb.Joint[k];
    Bdy_Add(&sum, &rel);
}

// Vehicle loads from the test run; false when one could not be read or had an error (a mass that is
// no number reads as no load, after its error; an unknown mount frame skips the load).
bool readLoads(tInfos *testRun)
{
    const LogErrorScope read;
    for (int n = 0; n < 4; n++) {
        char key[32];
        snprintf(key, sizeof key, "VehicleLoad.%d", n);
        tBdy b;
        const int rc = testRun != nullptr ? iGetBdyOpt(testRun, key, &b) : 1;
        if (rc == 1)
            continue;
        if (rc < 0) {
            LogErrF(EC_Init, "%s failed", key);
            return false;
        }
        const std::string mountKey = std::string(key) + ".mounted";
        const std::string frame = iGetStrOpt(testRun, mountKey.c_str(), "");
        const int idx = mountIndex(frame);
        if (idx < 0) {
            LogErrF(EC_Init, "VehicleLoad: Unknown mount frame '%s', key '%s'", frame.c_str(), key);
            continue;
        }
        tCarBodyPart *part = idx == 0 ? &car.A : idx == 1 ? &car.B : nullptr;
        tEMB *emb = idx == 2 ? &car.Cab : idx == 3 ? &car.Plf : nullptr;
        tBdy &slot = part != nullptr ? part->LoadSlot[n] : emb->LoadSlot[n];
        tBdy &sum = part != nullptr ? part->Load : emb->Load;
        slot = b;
        Bdy_Add(&sum, &b);
        Bdy_ExaminInert(&sum, 1e-10);
        if (emb != nullptr)
            addRelative(emb->Load_Fr, b, *emb);
        Car.Load[n].BodyIdx = idx;
        Car.Load[n].mass = b.mass;
        copy3(Car.Load[n].t, b.pos);
    }
    return !read.failed();
}

// Trim loads of the data set; a load that cannot be read or mounted is skipped after its error,
// which fails the car (false).
bool readTrimLoads(tInfos *vhcl)
{
    const LogErrorScope read;
    for (int n = 0;; n++) {
        char key[32], massKey[40];
        snprintf(key, sizeof key, "%s.%d", "TrimLoad", n);
        snprintf(massKey, sizeof massKey, "%s.%d.mass", "TrimLoad", n);
        if (!iEntryExists(vhcl, massKey))
            break;
        tBdy b;
        if (iGetBdyOpt(vhcl, key, &b) < 0) {
            LogErrF(EC_Init, "TrimLoad '%s' failed", key);
            continue;
        }
        const std::string mountKey = std::string(key) + ".mounted";
        const std::string frame = iGetStrOpt(vhcl, mountKey.c_str(), "");
        const int idx = mountIndex(frame);
        if (idx < 0) {
            LogErrF(EC_Init, "VehicleLoad: Unknown mount frame '%s', key '%s'", frame.c_str(), key);
            continue;
        }
        toFr1(b.pos);
        tBdy *sum = trimLoadOf(idx);
        Bdy_Add(sum, &b);
        Bdy_ExaminInert(sum, 1e-10);
        if (idx >= 2) {
            tEMB &emb = idx == 2 ? car.Cab : car.Plf;
            addRelative(emb.TrimLoad_Fr, b, emb);
        }
    }
    return !read.failed();
}

void mountedBodyInFr1(tBdy &sum, const tEMB &emb, const tBdy &b)
{
    if (!emb.InUse)
        return;
    tBdy inFr1 = b;
    for (int k = 0; k < 3; k++)
        inFr1.pos[k] += emb.Joint[k];
    Bdy_Add(&sum, &inFr1);
}

void frozenSums()
{
    tCarBodyPart &A = car.A, &B = car.B;
    Bdy_Copy(&A.ConBody1Frozen, &A.Bdy1);
    Bdy_Add(&A.ConBody1Frozen, &A.TrimLoad);
    mountedBodyInFr1(A.ConBody1Frozen, car.Cab, car.Cab.Bdy);
    if (car.Cab.InUse)
        Bdy_Add(&A.ConBody1Frozen, &car.Cab.TrimLoad);
    mountedBodyInFr1(A.ConBody1Frozen, car.Eng, car.Eng.Bdy);
    Bdy_Copy(&B.ConBody1Frozen, &B.Bdy1);
    Bdy_Add(&B.ConBody1Frozen, &B.TrimLoad);
    mountedBodyInFr1(B.ConBody1Frozen, car.Plf, car.Plf.Bdy);
    if (car.Plf.InUse)
        Bdy_Add(&B.ConBody1Frozen, &car.Plf.TrimLoad);
}

bool sensorAt(tBdySensor *s, const double pos[3], const char *name, const char *frame)
{
    const double rot[3] = {0, 0, 0};
    if (BdySensor_Init(s, pos, rot, name, frame) < 0)
        return false;
    BdySensor_SelectSignals(s, 259);
    return true;
}

bool pointOfInterest(tInfos *vhcl)
{
    const int nW = wheelCount();
    double poi[3] = {0, 0, 0};
    for (int i = 0; i < nW; i++)
        for (int k = 0; k < 3; k++)
            poi[k] += car.pSuspMod[i]->WheelBdy.pos[k] + car.RefPointInputSystem[k];
    if (nW > 0)
        for (int k = 0; k < 3; k++)
            poi[k] /= nW;
    poi[2] *= 2;
    toFr1(poi);
    double v[3];
    if (readVec3(vhcl, "Sensor.PoI.pos", v)) {
        copy3(poi, v);
        toFr1(poi);
    }
    if (readVec3(SimCore.TestRun, "Sensor.PoI.pos", v))
        copy3(poi, v);
    return sensorAt(&car.PoI, poi, "PoI", "Vehicle_Fr1A");
}

bool jacks(tInfos *vhcl)
{
    bool ok = true;
    for (double &tz : Car.Jack.tz)
        tz = 0;
    double c[3] = {1000, 1000, 1000000}, k[3] = {10000, 10000, 10000}, v[3];
    if (readVec3(SimCore.SimParam, "Vehicle.Jack.c", v))
        copy3(c, v);
    if (readVec3(SimCore.SimParam, "Vehicle.Jack.k", v))
        copy3(k, v);
    copy3(car.Jack_c, c);
    copy3(car.Jack_k, k);
    car.Jack_tzv_max = iGetDblOpt(SimCore.SimParam, "Car.Jack.tzv_max", 0.1);
    const char *const front[2] = {"Jack.fl", "Jack.fr"}, *const frontWC[2] = {"WheelCarrier.fl", "WheelCarrier.fr"};
    const char *const rear[2] = {"Jack.rl", "Jack.rr"}, *const rearWC[2] = {"WheelCarrier.rl", "WheelCarrier.rr"};
    for (int j = 0; j < 2; j++) {
        const std::string posKey = std::string(front[j]) + ".pos";
        const char *stem = iEntryExists(vhcl, posKey.c_str()) ? front[j] : frontWC[j];
        if (iGetBdySensor(vhcl, stem, &car.Jack[j].Sensor) < 0)
            ok = false;
        const char *rstem = iEntryExists(vhcl, rear[j]) ? rear[j] : rearWC[j];
        if (iGetBdySensorDefMount(vhcl, rstem, &car.Jack[2 + j].Sensor, "Vehicle_Fr1B") < 0)
            ok = false;
    }
    for (tCarJack &j : car.Jack)
        BdySensor_SelectSignals(&j.Sensor, 1);
    return ok;
}

// Track widths and axle positions; false after logging a zero width.
bool trackWidths()
{
    const int nW = wheelCount();
    auto width = [](int l, int r) {
        double d[3];
        for (int k = 0; k < 3; k++)
            d[k] = car.pSuspMod[l]->WCBdy.pos[k] - car.pSuspMod[r]->WCBdy.pos[k];
        const double w = std::sqrt(dot(d, d));
        return std::fabs(w) < 1e-6 ? 0.0 : w;
    };
    auto store = [](tSuspAxle *a, double w) {
        a->TrackWidth = w;
        a->TrackWidthInv = w != 0 ? 1 / w : 1;
    };
    bool ok = true;
    double sum = 0;
    const double wF = nW >= 2 ? width(0, 1) : 0, wR = nW >= 4 ? width(2, 3) : 0;
    if (nW >= 6) {
        const double w = width(4, 5);
        if (w == 0) {
            LogErrF(EC_Init, "Track width must be non-zero (rear2 %g)", w);
            ok = false;
        }
        store(car.pAxle[2], w);
        sum += w;
    }
    if (nW >= 8) {
        const double w = width(6, 7);
        if (w == 0) {
            LogErrF(EC_Init, "Track width must be non-zero (front2 %g)", w);
            ok = false;
        }
        store(car.pAxle[3], w);
        sum += w;
    }
    if (wF == 0 || wR == 0) {
        LogErrF(EC_Init, "Track width must be non-zero (front %g, rear %g)", wF, wR);
        ok = false;
    }
    store(car.pAxle[0], wF);
    store(car.pAxle[1], wR);
    sum += wF + wR;
    car.TrackWidth = nW >= 2 ? sum / (nW / 2) : 0;

    double xF = 0, xR = 0;
    axleX(&xF, &xR);
    car.xFront = xF;
    car.xRear = xR;
    car.xFront_PoI = xF - car.PoI.pos[0];
    car.xRear_PoI = xR - car.PoI.pos[0];
    const double wb = car.xFront_PoI - car.xRear_PoI;
    car.WheelBase = std::fabs(wb) < 1e-6 ? 0 : wb;
    const double dF = std::fabs(xF - car.GenBody1.pos[0]), dR = std::fabs(xR - car.GenBody1.pos[0]);
    car.xFront_Gen = dF < 1e-6 ? 0 : dF;
    car.xRear_Gen = dR < 1e-6 ? 0 : dR;
    return ok;
}

} // namespace

namespace {

// The records the body sums of the last step were formed of, then those sums, in the order
// car_calc_Body1Bodies lists them, and what decides which parts there are.
struct BodySums {
    tBdy recs[6 + 8 + 7];
    int nW;
    bool cab, plf;
    bool valid;
};
BodySums lastBodySums;

} // namespace

extern "C" {

int car_CarFlex_iGetSpringMap(tInfos *vhcl, const char *key, tLinMap **map)
{
    int rows = 0;
    float *t = iGetTableFlt2(vhcl, key, 2, &rows);
    if (t == nullptr)
        return -1;
    if (rows < 2) {
        LogErrF(EC_Init, "%sToo few mapping point, key '%s'", vhclMsg, key);
        free(t);
        return -2;
    }
    // Column after column: angles, then torques.
    std::vector<float> x(t, t + rows), y(t + rows, t + 2 * rows);
    free(t);
    for (float &a : x)
        a = (float)(a * 0.017453292);
    if (x[0] == 0) {
        // Given for positive angles only: odd about 0, the point at 0 once.
        std::vector<float> mx, my;
        for (int i = rows - 1; i >= 1; i--) {
            mx.push_back(-x[i]);
            my.push_back(-y[i]);
        }
        for (int i = 0; i < rows; i++) {
            mx.push_back(x[i]);
            my.push_back(y[i]);
        }
        x.swap(mx);
        y.swap(my);
    } else if (x[0] > 0) {
        LogErrF(EC_Init, "%sAngle minimum of torque mapping has to be <= 0.0, key '%s'", vhclMsg, key);
    }
    tLinMap *lm = LMInit(x.data(), y.data(), (int)x.size(), 0);
    if (lm == nullptr) {
        LogErrF(EC_Init, "%sFailed to initialize torque mapping, key '%s'", vhclMsg, key);
        return -2;
    }
    *map = lm;
    return 0;
}

void car_calc_Body1Bodies(void)
{
    tCarBodyPart &A = car.A, &B = car.B;
    const int nW = wheelCount();
    // The sums change only when a part's mass or load changes, which is seldom: a step whose parts
    // and sums are as the last step left them keeps the sums.
    const bool cab = car.Cab.InUse != 0, plf = car.Plf.InUse != 0;
    const tBdy *recs[sizeof BodySums::recs / sizeof(tBdy)];
    int n = 0;
    recs[n++] = &A.ConBody1Frozen;
    recs[n++] = &A.Load;
    if (cab)
        recs[n++] = &car.Cab.Load;
    recs[n++] = &B.ConBody1Frozen;
    recs[n++] = &B.Load;
    if (plf)
        recs[n++] = &car.Plf.Load;
    for (int i = 0; i < nW; i++)
        recs[n++] = &car.pSuspMod[i]->WCBdy;
    for (const tBdy *sum :
         {&A.ConBody1, &B.ConBody1, &car.ConBody1, &car.ConBody1Frozen, &A.GenBody1, &B.GenBody1, &car.GenBody1})
        recs[n++] = sum;
    BodySums &last = lastBodySums;
    if (last.valid && last.nW == nW && last.cab == cab && last.plf == plf && sameBits(recs, last.recs, n))
        return;

    Bdy_Copy(&A.ConBody1, &A.ConBody1Frozen);
    Bdy_Add(&A.ConBody1, &A.Load);
    if (car.Cab.InUse)
        Bdy_Add(&A.ConBody1, &car.Cab.Load);
    Bdy_Copy(&B.ConBody1, &B.ConBody1Frozen);
    Bdy_Add(&B.ConBody1, &B.Load);
    if (car.Plf.InUse)
        Bdy_Add(&B.ConBody1, &car.Plf.Load);
    Bdy_Copy(&car.ConBody1, &A.ConBody1);
    Bdy_Add(&car.ConBody1, &B.ConBody1);
    Bdy_Copy(&car.ConBody1Frozen, &A.ConBody1Frozen);
    Bdy_Add(&car.ConBody1Frozen, &B.ConBody1Frozen);
    Bdy_Copy(&A.GenBody1, &A.ConBody1);
    for (int i = 0; i < nW && i < 2; i++)
        Bdy_Add(&A.GenBody1, &car.pSuspMod[i]->WCBdy);
    Bdy_Copy(&B.GenBody1, &B.ConBody1);
    for (int i = 2; i < nW; i++)
        Bdy_Add(&B.GenBody1, &car.pSuspMod[i]->WCBdy);
    Bdy_Copy(&car.GenBody1, &A.GenBody1);
    Bdy_Add(&car.GenBody1, &B.GenBody1);

    // The list ends with the sums themselves, so they are kept as just formed.
    for (int i = 0; i < n; i++)
        last.recs[i] = *recs[i];
    last.cab = cab;
    last.plf = plf;
    last.nW = nW;
    last.valid = true;
}

int car_New_A(tInfos *vhcl)
{
    // Every parameter read that failed fails the data set, also one that goes on with the default
    // (a limit that is no number).
    const LogErrorScope read;
    tInfos *sim = SimCore.SimParam;
    bool ok = true;
    car.TrackRadius_max = std::fabs(iGetDblOpt(sim, "Vehicle.TrackRadius_max", 1000));
    car.Limit_Roll = std::fabs(iGetDblOpt(sim, "Vehicle.Limit.Roll", 80)) * DegToRad;
    car.Limit_Pitch = std::fabs(iGetDblOpt(sim, "Vehicle.Limit.Pitch", 80)) * DegToRad;
    car.TrqT2W_withEffRollRadius = iGetIntOpt(sim, "Vehicle.Tire.TrqT2W_withEffRollRadius", 1);

    for (auto [name, frame] : {std::pair{"Vehicle_Fr1A", &car.Fr1}, std::pair{"Vehicle_Fr1B", &car.Fr1B}}) {
        if (BdyFrame_Register(name, frame) == nullptr)
            ok = false;
        setIdentity(frame->Tr2Fr0);
    }
    double ref[3] = {0, 0, 0};
    readVec3(vhcl, "RefPointInputSystem", ref);
    copy3(car.RefPointInputSystem, ref);

    if (Car_Susp_NewPre(vhcl) != 0)
        return -1;

    double com[3]; // input coordinates
    ok = readBody(vhcl, com) && ok;
    if (VehicleModelId == 1)
        ok = readFlexJoint(vhcl) && ok;
    if (car_EMB_New(vhcl) < 0)
        ok = false;
    car_EMB_DeclQuants();
    for (const char *engine : {"Engine", "EngineB"}) {
        tBdy e;
        const int rc = iGetBdyOpt(vhcl, engine, &e);
        if (rc >= 0 && e.mass != 0) // the car leaves it out
            LogWarnF(EC_Init, "Rigid mounted %s body not supported. Please convert with the GUI first", engine);
        if (rc < 0)
            ok = false;
    }
    // A car without a hitch gets its hitch point at the origin of the rear body part.
    if (iEntryExists(vhcl, "Hitch.pos") ? iGetBdySensorDefMount(vhcl, "Hitch", &car.Hitch, "Vehicle_Fr1B") < 0
                                        : BdySensor_Init(&car.Hitch, nullptr, nullptr, "Hitch", "Vehicle_Fr1B") < 0)
        ok = false;
    BdySensor_SelectSignals(&car.Hitch, 1);

    double marker[3];
    copy3(marker, com);
    readVec3(vhcl, "Aero.Marker.pos", marker);
    toFr1(marker);
    copy3(car.Aero.Marker_1, marker);
    {
        int n = 0;
        double *skin = InfoGetTable(vhcl, "Vehicle.OuterSkin", 1, &n);
        car.Aero.lReference = skin != nullptr && n == 6 ? marker[0] + car.RefPointInputSystem[0] - skin[0] : 2.5;
        free(skin);
    }

    for (tCarBodyPart *p : {&car.A, &car.B}) {
        Bdy_Clear(&p->TrimLoad);
        Bdy_Clear(&p->Load);
        for (int n = 0; n < 4; n++) {
            Bdy_Clear(&p->LoadSlot[n]);
            Bdy_Clear(&p->LoadMem[n]);
        }
    }
    for (tEMB *e : {&car.Cab, &car.Plf}) {
        for (tBdy *b : {&e->TrimLoad, &e->TrimLoad_Fr, &e->Load, &e->Load_Fr})
            Bdy_Clear(b);
        for (int n = 0; n < 4; n++) {
            Bdy_Clear(&e->LoadSlot[n]);
            Bdy_Clear(&e->LoadMem[n]);
        }
    }
    memset(Car.Load, 0, sizeof Car.Load);
    ok = readLoads(SimCore.TestRun) && ok;
    ok = readTrimLoads(vhcl) && ok;

    frozenSums();
    car_calc_Body1Bodies();
    ok = sensorAt(&car.A.ConSensor, car.A.ConBody1.pos, "ConA", "Vehicle_Fr1A") && ok;
    ok = sensorAt(&car.B.ConSensor, car.B.ConBody1.pos, "ConB", "Vehicle_Fr1B") && ok;
    ok = sensorAt(&car.ConSensor, car.ConBody1.pos, "Con", "Vehicle_Fr1A") && ok;
    ok = sensorAt(&car.GenSensor, car.GenBody1.pos, "Gen", "Vehicle_Fr1A") && ok;
    ok = pointOfInterest(vhcl) && ok;
    ok = jacks(vhcl) && ok;
    copy3(car.Virtual_PoA, com);
    readVec3(vhcl, "Virtual.PoA", car.Virtual_PoA);
    toFr1(car.Virtual_PoA);
    copy3(car.VirtualB_PoA, com);
    readVec3(vhcl, "VirtualB.PoA", car.VirtualB_PoA);
    toFr1(car.VirtualB_PoA);
    ok = trackWidths() && ok;

    if (Car_Susp_NewPost(vhcl) != 0)
        ok = false;
    else if (ok && !sprungMassCarried(vhcl))
        ok = false;
    for (int i = 0; i < wheelCount(); i++)
        copy3(car.pSuspMod[i]->DesignPos, car.pSuspMod[i]->WCBdy.pos);
    for (tCarBodyPart *p : {&car.A, &car.B}) {
        copy3(p->Bdy1_pos, p->Bdy1.pos);
        copy3(p->TrimLoad_pos, p->TrimLoad.pos);
    }
    if (Aero_New(vhcl, &car.Aero, 1) != 0)
        ok = false;
    if (Car_StartCond_New(nullptr) < 0)
        ok = false;
    return ok && read.noted() == 0 ? 0 : -1;
}

void Car_Param_SetDummy(tInfos *p)
{
    if (p == nullptr)
        return;
    if (Vehicle.Source == VhclSource_VQ4SL) {
        InfoSetStr(p, "FileIdent", "Velmotra-Car-VQ4SL 6");
        return;
    }
    InfoSetStr(p, "FileIdent", SimCore.VhclClass == VhclClass_Car ? "Velmotra-Car 6" : "Velmotra-Truck 6");
    const char *const pos[4] = {"fl", "fr", "rl", "rr"};
    for (const char *w : pos)
        InfoSetStr(p, (std::string("Wheel.") + w + ".I").c_str(), "1 1 1");
    InfoSetStr(p, "Brake.PedPres.Kind", "linear");
    InfoSetDbl(p, "Brake.PedPres.Value", 100);
    for (const char *k : {"Brake.Kind", "PowerTrain.Kind", "PowerTrain.Engine.Kind", "PowerTrain.Clutch.Kind",
                          "PowerTrain.GearBox.Kind"})
        InfoSetStr(p, k, "Dummy");
    InfoSetStr(p, "Sensor.SAngle.0.pos", "  1    0    0.7");
    InfoSetStr(p, "Sensor.SAngle.0.name", "A00");
    // The one rigid body whatever body kind the previous vehicle left: a test run without a vehicle
    // drives the same car in every process.
    InfoSetDbl(p, "Body.mass", 1000);
    InfoSetStr(p, "Body.pos", "  1.0    0.0    0.7");
    InfoSetStr(p, "Body.I", "300.0 2000.0 2000.0");
    const char *const at[4] = {"  1.9  1.0  0.298", "  1.9 -1.0  0.298", "  0.1  1.0  0.298", "  0.1 -1.0  0.298"};
    for (const char *kind : {"WheelCarrier", "Wheel"})
        for (int i = 0; i < 4; i++) {
            const std::string pre = std::string(kind) + "." + pos[i] + ".";
            InfoSetDbl(p, (pre + "mass").c_str(), 20);
            InfoSetStr(p, (pre + "pos").c_str(), at[i]);
            InfoSetStr(p, (pre + "I").c_str(), kind[5] == 'C' ? "  0.3  0.3  0.3" : "  0.4  1.0  0.4");
        }
    InfoSetStr(p, "Hitch.pos", "  0.0  0   0.4");
    InfoSetStr(p, "Aero.Kind", "");
    InfoSetStr(p, "Steering.Kind", "Classic");
    InfoSetDbl(p, "Steering.Rack2StWhl", 100);

    const char *const line[2] = {"0.0\t0.0", "1.0\t24000.0"};
    for (const char *s : {"SuspF", "SuspR"}) {
        const bool front = s[4] == 'F';
        auto key = [s](const char *k) { return std::string(s) + "." + k; };
        InfoSetStr(p, key("Kin.N").c_str(), "1");
        InfoSetStr(p, key("Kin.0.Kind").c_str(), "Linear2D");
        InfoSetStr(p, key("Kin.0.L.InputSide").c_str(), "left");
        InfoSetStr(p, key("Kin.0.L.tx").c_str(), "0     0     0");
        InfoSetStr(p, key("Kin.0.L.ty").c_str(), "0     0     0");
        InfoSetStr(p, key("Kin.0.L.tz").c_str(), "0     1     0");
        InfoSetStr(p, key("Kin.0.L.rx").c_str(), "0.01  0     0");
        InfoSetStr(p, key("Kin.0.L.ry").c_str(), "0     0     0");
        InfoSetStr(p, key("Kin.0.L.rz").c_str(), front ? "0.003 0.035 5" : "0.003 0.035 0");
        for (const char *l : {"Kin.0.L.lSpring", "Kin.0.L.lDamp", "Kin.0.L.lBuf", "Kin.0.L.lStabi"})
            InfoSetStr(p, key(l).c_str(), "0.15 -1.0 0.0");
        InfoSetStr(p, key("Com.N").c_str(), "0");
        InfoSetStr(p, key("Com.0.Kind").c_str(), "");
        InfoSetDbl(p, key("Spring.Amplify").c_str(), 1);
        // Unloaded so long that each 24 kN/m spring, 0.15 m at the design position, carries its
        // wheel's 250 kg of body there: the car rests at its design position, not on its stops
        // 2 cm away (as it would with 0.1, a spring in tension there).
        InfoSetDbl(p, key("Spring.l0").c_str(), 0.2521);
        InfoSetTxtN(p, key("Spring").c_str(), 2, line);
        for (auto [buf, tz0] : {std::pair{"Buf_Pull", -0.02}, std::pair{"Buf_Push", 0.02}}) {
            const std::string b = buf;
            if (front) {
                InfoSetDbl(p, key((b + ".tz0").c_str()).c_str(), tz0);
                InfoSetDbl(p, key((b + ".Amplify").c_str()).c_str(), 1);
            } else {
                InfoSetDbl(p, key((b + ".Amplify").c_str()).c_str(), 1);
                InfoSetDbl(p, key((b + ".tz0").c_str()).c_str(), tz0);
            }
            InfoSetTxtN(p, key(buf).c_str(), 2, line);
        }
        for (const char *d : {"Damp_Pull", "Damp_Push"}) {
            InfoSetDbl(p, key((std::string(d) + ".Amplify").c_str()).c_str(), 1);
            InfoSetTxtN(p, key(d).c_str(), 2, line);
        }
        InfoSetDbl(p, key("Stabi.Amplify").c_str(), 1);
        InfoSetDbl(p, key("Stabi").c_str(), 10000);
    }
}

} // extern "C"
