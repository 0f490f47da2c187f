// CarEMB.cpp — the elastically mounted bodies (cabin, platform, engine): their data from the
// vehicle data set, their force elements (five generalised ones or three to five mounts of three
// each) computed every step for the body equations, their quantities and the user force functions.
#include "CarPriv.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "VhclModel.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace vq::carmodel;

// Indexed by element id, which readElement is given: 0 to 4 are the generalised elements, 5 + 3 *
// mount + axis the mount elements. Five mounts of three axes end at 5 + 12 + 2 = 19, hence 20
// slots.
tEMBFrcElFunc User_CabFrcElFunc[20];
tEMBFrcElFunc User_PlfFrcElFunc[20];
tEMBFrcElFunc User_EngFrcElFunc[20];

namespace {

const char *const frameNames[3] = {"Vehicle_FrCab", "Vehicle_FrPlf", "Vehicle_FrEng"};
// The order is the element id and has to match the deflections and rates listed in genForces.
const char *const genNames[EMB_nGenEl] = {"Frc_X", "Frc_Y", "Frc_Z", "Trq_X", "Trq_Y"};

tEMBFrcElFunc *userTable(int body)
{
    return body == 0 ? User_CabFrcElFunc : body == 1 ? User_PlfFrcElFunc : User_EngFrcElFunc;
}

// Clearing the pointers keeps a later call on the same element from freeing a map twice.
void freeMaps(tEMBFrcEl &el)
{
    LMDelete(el.Spring);
    LMDelete(el.Damper);
    el.Spring = el.Damper = nullptr;
}

void placeholder(tEMB &e)
{
    for (tEMBFrcEl &el : e.GenEl)
        freeMaps(el);
    for (tEMBMount &m : e.Mount)
        for (tEMBFrcEl &el : m.El)
            freeMaps(el);
    memset(&e, 0, sizeof e);
    e.Bdy.mass = 1e-9;
    for (int k = 0; k < 3; k++)
        e.Bdy.I[k][k] = 1e-9;
    e.Bdy.weight = -Gravity * e.Bdy.mass;
    setIdentity(e.Fr.Tr2Fr0);
}

// A characteristic of two columns into a linear map; false after logging.
bool readCurve(tInfos *vhcl, const std::string &key, tLinMap **map)
{
    if (!iEntryExists(vhcl, key.c_str())) {
        LogErrF(EC_Init, "Missing characteristic '%s'", key.c_str());
        return false;
    }
    int rows = 0;
    float *t = iGetTableFlt2(vhcl, key.c_str(), 2, &rows);
    *map = t != nullptr && rows > 0 ? LMInit(t, t + rows, rows, 0) : nullptr; // column after column
    free(t);
    if (*map == nullptr) {
        LogErrF(EC_Init, "Can't initalize characteristic '%s'", key.c_str());
        return false;
    }
    return true;
}

// One force element; 0, or -1 when a characteristic is missing or could not be built (after the
// element was read completely).
int readElement(tInfos *vhcl, const std::string &pre, int body, int id, tEMBFrcEl &el, const tBdy &bdy)
{
    // The element may still own maps from an earlier read; they are released before the memset
    // wipes the pointers.
    freeMaps(el);
    memset(&el, 0, sizeof el);
    const LogErrorScope reads; // a required key that is missing fails the element
    int rc = 0;
    const std::string kind = iGetStrOpt(vhcl, (pre + ".Kind").c_str(), "Coeff");
    // A user element reads no stiffness, damping or x0. Without a registered function the pointer
    // is null, and elementForce then returns F as it stands, which is 0 from the memset until
    // something writes it.
    if (kind == "User") {
        el.Kind = 3;
        el.UserFunc = userTable(body)[id];
        return 0;
    }
    if (kind == "Coeff" || kind == "DVA") {
        el.Kind = kind == "Coeff" ? 0 : 2;
    } else if (kind == "Curve") {
        el.Kind = 1;
        const std::string spring = pre + ".Spring.Data", damper = pre + ".Damper.Data";
        if (readCurve(vhcl, spring, &el.Spring)) {
            // The slope at zero deflection serves as the stiffness for the default x0 below; the
            // force itself comes from the map.
            el.c = LMEvalDerive(el.Spring, 0);
            if (el.c < 0)
                LogErrF(EC_Init, "Characteristic '%s' with negative stiffness", spring.c_str());
        } else {
            // Only noted here, so that the damper curve is still read and its own error logged
            // too.
            rc = -1;
        }
        if (readCurve(vhcl, damper, &el.Damper)) {
            el.d = LMEvalDerive(el.Damper, 0);
            if (el.d < 0)
                LogErrF(EC_Init, "Characteristic '%s' with negative damping", damper.c_str());
        } else {
            rc = -1;
        }
    } else {
        LogWarnF(EC_Init, "No supported kind '%s' for force element %s. 'Coeff' is taken", kind.c_str(), pre.c_str());
        el.Kind = 0;
    }
    // These two keys are required for every kind except a curve, DVA included, since elementForce
    // falls back to the coefficients outside the simulation phase.
    if (el.Kind != 1) {
        el.c = iGetDbl(vhcl, (pre + ".Spring.c").c_str());
        if (el.c < 0)
            LogErrF(EC_Init, "Force element %s with negative stiffness", pre.c_str());
        el.d = iGetDbl(vhcl, (pre + ".Damper.d").c_str());
        if (el.d < 0)
            LogErrF(EC_Init, "Force element %s with negative damping", pre.c_str());
    }
    el.a_c = iGetDblOpt(vhcl, (pre + ".Spring.Amplify").c_str(), 1);
    el.a_d = iGetDblOpt(vhcl, (pre + ".Damper.Amplify").c_str(), 1);
    // The generalised elements carry the body's weight and its moments about the mount point at
    // zero deflection.
    const double W = bdy.weight, x = bdy.pos[0], y = bdy.pos[1];
    // Default preload, so that with amplification 1 the element balances the weight at l = 0. With
    // a weight of -9810 N and c = 100000 N/m, x0 is 0.0981 m and the force 9810 N. Ids 3 and 4
    // balance the moments W * y and -W * x in the same way; bdy.pos must therefore be relative to
    // the mount point. A stiffness of 0 leaves x0 at 0 and avoids the division.
    double x0 = 0;
    if (id >= 2 && id <= 4 && el.c != 0)
        x0 = id == 2 ? -W / el.c : id == 3 ? -W * y / el.c : W * x / el.c;
    else if (id >= 5 && (id - 5) % 3 == 2)
        x0 = body == 2 ? 0.1 : 0.2;
    el.x0 = iGetDblOpt(vhcl, (pre + ".Spring.x0").c_str(), x0);
    return reads.noted() != 0 ? -1 : rc;
}

// The mounted-body point of a mount: the mount's own keys read again on the body's frame. The
// data set is left as it was.
int readMountedSensor(tInfos *vhcl, const std::string &pre, const char *frame, tBdySensor *s)
{
    const std::string key = pre + ".Mounting";
    const bool had = iEntryExists(vhcl, key.c_str()) != 0;
    const std::string old = had ? iGetStrOpt(vhcl, key.c_str(), "") : "";
    InfoSetStr(vhcl, key.c_str(), frame);
    // The result is held back until the key is restored, so a failed read leaves the data set
    // unchanged as well. A key that was absent is deleted again rather than left empty.
    const int rc = iGetBdySensor(vhcl, pre.c_str(), s);
    if (had)
        InfoSetStr(vhcl, key.c_str(), old.c_str());
    else
        InfoDelKey(vhcl, key.c_str());
    return rc;
}

// A body in use; 0 or -1.
int readBody(tInfos *vhcl, int i, tEMB &e)
{
    const std::string name = EMB_Str(i);
    // The frame is registered before the mounts are read, because their sensors name it as their
    // mounting.
    if (BdyFrame_Register(frameNames[i], &e.Fr) == nullptr)
        return -1;
    setIdentity(e.Fr.Tr2Fr0);
    const std::string joint = name + ".Joint.pos";
    // readVec3 fails alike for a missing key and for a wrong number of values; the branches only
    // separate the two messages.
    if (!readVec3(vhcl, joint.c_str(), e.Joint)) {
        if (iEntryExists(vhcl, joint.c_str()))
            LogErrF(EC_Init, "%s: three values expected, key '%s'", name.c_str(), joint.c_str());
        else
            iGetDbl(vhcl, joint.c_str()); // the missing key, logged as such
        return -1;
    }
    toFr1(e.Joint);
    if (iGetBdy(vhcl, (name + ".Bdy").c_str(), &e.BdyRead) < 0)
        return -1;
    toFr1(e.BdyRead.pos);
    const tBdy &b = e.BdyRead;
    // Written as !(x > 0) so that a NaN is rejected along with zero and negative values.
    if (!(b.mass > 0) || !(b.I[0][0] > 0) || !(b.I[1][1] > 0) || !(b.I[2][2] > 0)) {
        // A zero pivot in the body equations would give accelerations of NaN.
        LogErrF(EC_Init,
                "Elastically mounted body '%s': mass and inertia must be greater than 0 (%g kg, %g %g %g kgm^2)",
                name.c_str(), b.mass, b.I[0][0], b.I[1][1], b.I[2][2]);
        return -1;
    }
    // Two copies are kept: BdyRead stays in Fr1 coordinates, for car_EMB_New to add to the car
    // body, while Bdy is relative to the mount point. A joint at x = 3.0 and a centre of mass at
    // 3.5 give Bdy.pos[0] = 0.5.
    e.Bdy = e.BdyRead;
    for (int k = 0; k < 3; k++)
        e.Bdy.pos[k] -= e.Joint[k];

    const std::string kind = iGetStrOpt(vhcl, (name + ".Kind").c_str(), "GenFrc");
    if (kind == "3xFrc" || kind == "4xFrc" || kind == "5xFrc") {
        // For mounts, Kind is also their number: "4xFrc" gives 4, and the loops over Mount run to
        // Kind. The value 2 is thus free to mean the generalised elements.
        e.Kind = kind[0] - '0';
    } else {
        if (kind != "GenFrc")
            LogWarnF(EC_Init, "%s: No supported suspension kind '%s', 'GenFrc' is taken", name.c_str(), kind.c_str());
        e.Kind = 2;
    }
    if (e.Kind == 2) {
        for (int k = 0; k < EMB_nGenEl; k++)
            if (readElement(vhcl, name + "." + genNames[k], i, k, e.GenEl[k], e.Bdy) < 0)
                return -1;
        return 0;
    }
    for (int k = 0; k < e.Kind; k++) {
        const std::string pre = name + ".Frc." + std::to_string(k);
        tEMBMount &m = e.Mount[k];
        for (int j = 0; j < 3; j++)
            if (readElement(vhcl, pre + "." + "XYZ"[j], i, 5 + 3 * k + j, m.El[j], e.Bdy) < 0)
                return -1;
        if (iGetBdySensor(vhcl, pre.c_str(), &m.SensorBdy) < 0 ||
            readMountedSensor(vhcl, pre, frameNames[i], &m.SensorEMB) < 0)
            return -1;
        BdySensor_SelectSignals(&m.SensorBdy, BdySensor_Global);
        BdySensor_SelectSignals(&m.SensorEMB, BdySensor_Global);
        copy3(e.MountFrc[k][0].pos, m.SensorEMB.pos);
        // MountFrc has three slots for each mount: 0 on the mounted body, 1 on Fr1, 2 on Fr1B. The
        // points of attack are set once here and mountForces fills in the forces; the slot of the
        // part that does not carry the mount stays zero.
        copy3(e.MountFrc[k][m.SensorBdy.Frame == &car.Fr1 ? 1 : 2].pos, m.SensorBdy.pos);
    }
    return 0;
}

// Spring force falls as the body moves in the positive direction, and damping opposes the speed.
// With c = 100000, x0 = 0.0981, l = 0.01, d = 2000, v = 0.1 and both factors 1, the result is 8810
// - 200 = 8610 N.
double elementForce(const tEMBFrcEl &el, double dt)
{
    switch (el.Kind) {
    case 1: return el.a_c * LMEval(el.Spring, el.x0 - el.l) - el.a_d * LMEval(el.Damper, el.v);
    case 2:
        // In any other state a DVA element uses its coefficients like a Coeff element, so the body
        // is carried before the simulation runs.
        if (SimCore.State == SCState_Simulate)
            return el.F; // written from outside
        break;
    case 3: return el.UserFunc != nullptr ? el.UserFunc(dt, el.l, el.v) : el.F;
    default: break;
    }
    return el.c * el.a_c * (el.x0 - el.l) - el.d * el.a_d * el.v;
}

// Position and velocity in Fr0 of a point fixed to a frame.
void pointMotion(tBdySensor &s)
{
    const tBdyFrame &f = *s.Frame;
    double w[3];
    mulMV(f.Tr2Fr0, s.pos_Fr, s.r_0);
    cross(f.omega_0, s.r_0, w);
    for (int k = 0; k < 3; k++) {
        s.Pos_0[k] = f.t_0[k] + s.r_0[k];
        s.Vel_0[k] = f.v_0[k] + w[k];
    }
}

// Each mount's deflection is the offset between its point on the mounted body and its point on the
// car, resolved along the axes of the carrying body part. The frames' position, rotation and
// velocities must be current when this is called.
void mountForces(tEMB &e, double dt)
{
    for (int k = 0; k < e.Kind; k++) {
        tEMBMount &m = e.Mount[k];
        pointMotion(m.SensorEMB);
        pointMotion(m.SensorBdy);
        const bool onA = m.SensorBdy.Frame == &car.Fr1;
        const tBdyFrame &carrier = onA ? car.Fr1 : car.Fr1B;
        double F0[3] = {0, 0, 0};
        for (int j = 0; j < 3; j++) {
            // Column j of the rotation matrix is the carrier's axis j expressed in Fr0, so the
            // three element forces add up to a vector in Fr0.
            const double ej[3] = {carrier.Tr2Fr0[0][j], carrier.Tr2Fr0[1][j], carrier.Tr2Fr0[2][j]};
            tEMBFrcEl &el = m.El[j];
            double dp[3], dv[3];
            for (int c = 0; c < 3; c++) {
                dp[c] = m.SensorEMB.Pos_0[c] - m.SensorBdy.Pos_0[c];
                dv[c] = m.SensorEMB.Vel_0[c] - m.SensorBdy.Vel_0[c];
            }
            el.l = dot(ej, dp);
            el.v = dot(ej, dv);
            el.F = elementForce(el, dt);
            el.Reaction = -el.F;
            for (int c = 0; c < 3; c++)
                F0[c] += el.F * ej[c];
        }
        // The same force acts on the mounted body and, reversed, on the carrying part, so a mount
        // adds no net force to the car as a whole.
        copy3(e.MountFrc[k][0].Frc, F0);
        for (int c = 0; c < 3; c++)
            e.MountFrc[k][onA ? 1 : 2].Frc[c] = -F0[c];
    }
}

// The body's own joint coordinates serve directly as deflections, with no sensor points involved:
// three displacements, then the rotations about x and y.
void genForces(tEMB &e, double dt)
{
    const double l[EMB_nGenEl] = {e.t[0], e.t[1], e.t[2], e.rx, e.ry};
    const double v[EMB_nGenEl] = {e.v[0], e.v[1], e.v[2], e.rvx, e.rvy};
    for (int k = 0; k < EMB_nGenEl; k++) {
        tEMBFrcEl &el = e.GenEl[k];
        el.l = l[k];
        el.v = v[k];
        el.F = elementForce(el, dt);
        el.Reaction = -el.F;
    }
}

void setUserFunc(tEMBFrcElFunc *table, const char *who, tEMBFrcElFunc fn, int id)
{
    // A null function is ignored without a message, so it does not remove one registered earlier.
    if (fn == nullptr)
        return;
    if (id < 0 || id >= EMB_nUserFunc) {
        LogErrF(EC_Init, "%s: force element Id %d not supported", who, id);
        return;
    }
    table[id] = fn;
}

} // namespace

extern "C" {

// The name is both the prefix of the data set keys and part of the quantity names, so it cannot be
// changed for display alone.
const char *EMB_Str(int i)
{
    return i == 0 ? "Cab" : i == 1 ? "Plf" : i == 2 ? "Eng" : "";
}

// Runs after the main body is read, since an engine may be added to car.A.Bdy1, and before
// frozenSums, which looks at InUse.
int car_EMB_New(tInfos *vhcl)
{
    // EMB_First is the lowest index in use; 3 means none and makes the loop in car_EMB_Calc empty.
    car.EMB_First = 3;
    for (int i = 0; i < 3; i++) {
        tEMB &e = *car.pEMB[i];
        placeholder(e);
        const std::string name = EMB_Str(i);
        e.InUse = iGetIntOpt(vhcl, (name + ".Active").c_str(), 0);
        if (!e.InUse)
            continue;
        if (i == 2 && Vehicle_nAxle > 0) {
            LogWarnF(EC_Init, "Elastically mounted body '%s' only for two axle vehicle possible", name.c_str());
            e.InUse = 0;
            // The engine is the last body, so returning here skips only the combination check
            // below, which needs an engine in use.
            return 0;
        }
        if (readBody(vhcl, i, e) < 0)
            return -1;
        if (car.EMB_First == 3)
            car.EMB_First = i;
    }
    tEMB &eng = car.Eng;
    if (eng.InUse && (car.Cab.InUse || car.Plf.InUse)) {
        // The body variant with cab and platform has no engine rows: the engine rides rigidly on
        // the body, its support torque goes to the body with the powertrain's.
        LogWarnF(EC_Init, "Elastically mounted body 'Eng' together with a cab or platform not supported: "
                          "taken as rigid part of the vehicle body");
        // BdyRead is used because car.A.Bdy1 is in Fr1 coordinates too. Clearing InUse then keeps
        // frozenSums from adding the engine a second time. EMB_First stays valid, as a cab or
        // platform comes before the engine.
        Bdy_Add(&car.A.Bdy1, &eng.BdyRead);
        eng.InUse = 0;
    }
    return 0;
}

void car_EMB_DeclQuants(void)
{
    double *blocks[3] = {Car.Cab, Car.Plf, Car.Eng};
    for (int i = 0; i < 3; i++) {
        tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        const std::string pre = std::string("Car.") + EMB_Str(i) + ".";
        tDDefPrefix *p = DDefaultCreate("%s", pre.c_str());
        // With the shifted pointer, b[16] is element 15 of the block. Translations take slots 16
        // to 24 and rotations 28 to 33.
        double *b = blocks[i] - 1; // slots are numbered from 1
        const char *const coords[15] = {"tx", "ty", "tz", "vx",  "vy",  "vz",  "ax", "ay",
                                        "az", "rx", "ry", "rvx", "rvy", "rax", "ray"};
        const char *const units[5] = {"m", "m/s", "m/s^2", "rad", "rad/s"};
        static const char *const motion[5] = {"position", "velocity", "acceleration", "rotation", "rotation rate"};
        for (int k = 0; k < 9; k++) {
            DDefMeaning(("elastically mounted body (cab, platform, engine): " + std::string(motion[k / 3]) +
                         " relative to the car body")
                            .c_str());
            // Coordinates come in groups of three, so k = 4 (vy) takes units[1], m/s.
            DDefDouble(p, coords[k], units[k / 3], &b[16 + k], DVA_None);
        }
        const char *const rotUnits[6] = {"rad", "rad", "rad/s", "rad/s", "rad/s^2", "rad/s^2"};
        static const char *const rotMotion[3] = {"rotation", "rotation rate", "rotational acceleration"};
        for (int k = 0; k < 6; k++) {
            DDefMeaning(
                ("elastically mounted body: " + std::string(rotMotion[k / 2]) + " relative to the car body").c_str());
            DDefDouble(p, coords[9 + k], rotUnits[k], &b[28 + k], DVA_None);
        }
        if (e.Kind == 2) {
            const char *const gen[5] = {"GenFrc.x", "GenFrc.y", "GenFrc.z", "GenTrq.x", "GenTrq.y"};
            for (int k = 0; k < EMB_nGenEl; k++) {
                DDefMeaning("generalised force or moment of the mounted body's suspension");
                // F is declared as an input because a DVA element takes its force from this
                // quantity.
                DDefDouble(p, gen[k], k < 3 ? "N" : "Nm", &e.GenEl[k].F, DVA_IO_In);
            }
        } else {
            for (int k = 0; k < e.Kind; k++) {
                const std::string m = "Frc." + std::to_string(k) + ".";
                for (int j = 0; j < 3; j++) {
                    tEMBFrcEl &el = e.Mount[k].El[j];
                    const std::string axis(1, "xyz"[j]);
                    DDefMeaning("deflection of the mount's force element");
                    DDefDouble(p, (m + "l" + axis).c_str(), "m", &el.l, DVA_None);
                    DDefMeaning("deflection speed of the mount's force element");
                    DDefDouble(p, (m + "v" + axis).c_str(), "m/s", &el.v, DVA_None);
                    DDefMeaning("force of the mount's force element");
                    DDefDouble(p, (m + "Frc." + axis).c_str(), "N", &el.F, DVA_IO_In);
                }
            }
        }
        DDefaultDelete(p);
    }
}

void car_EMB_Calc(void)
{
    for (int i = car.EMB_First; i < 3; i++) {
        tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        if (e.Kind == 2)
            genForces(e, car.dt);
        else
            mountForces(e, car.dt);
    }
    // Without an elastic engine its support torque acts on the body directly. The values are added
    // in place, so a second call on the same SuppTrq would count them twice.
    if (Car.SimPhase >= SP_Sim && !car.Eng.InUse) {
        car.SuppTrq[0] += car.SuppTrq[6];
        car.SuppTrq[1] += car.SuppTrq[7];
    }
}

void car_EMB_Delete(void)
{
    for (tEMB *e : car.pEMB) {
        if (e == nullptr)
            continue;
        // Both sets of elements are cleared whatever the Kind, so no map depends on which form was
        // in use.
        for (tEMBFrcEl &el : e->GenEl)
            freeMaps(el);
        for (tEMBMount &m : e->Mount)
            for (tEMBFrcEl &el : m.El)
                freeMaps(el);
        e->InUse = 0;
    }
    car.EMB_First = 3;
}

// Has to be called before car_EMB_New to take effect for that vehicle: readElement copies the
// pointer out of the table, and the step calculation uses only that copy.
void Set_UserCabFrcElFunc(tEMBFrcElFunc fn, int id)
{
    setUserFunc(User_CabFrcElFunc, "Set_UserCabFrcElFunc", fn, id);
}

void Set_UserPlfFrcElFunc(tEMBFrcElFunc fn, int id)
{
    setUserFunc(User_PlfFrcElFunc, "Set_UserPlfFrcElFunc", fn, id);
}

void Set_UserEngFrcElFunc(tEMBFrcElFunc fn, int id)
{
    setUserFunc(User_EngFrcElFunc, "Set_UserEngFrcElFunc", fn, id);
}

} // extern "C"
