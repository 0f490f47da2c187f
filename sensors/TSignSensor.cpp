// TSignSensor.cpp — traffic sign sensors: per update the road's signs inside a search polygon
// ahead of the sensor, kept when in range, in the field of view and facing it, nearest first, and
// copied into the blocks of their selected types.
#include "TSignSensor.h"

#include "SegmSensor.h"
#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadTrfSign.h"
#include "SimCore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs the traffic sign sensors from configuration through periodic detection to teardown.
// TSignSensor_New fills two parallel arrays, public records and private state under one index,
// then declares the outputs and publishes the configuration. TSignSensor_Calc ticks the clock of
// each active sensor and, when it fires, empties the lists and rebuilds them from a road query.
// The declared outputs point into these arrays, so TSignSensor_Delete moves them to static dummies
// before wiping anything. New relies on records left blank by Init or Delete.
tTSignSensor *TSignSensor = nullptr;
int TSignSensorCount = 0;
int TSignCountMax = 5;
int nSignMax = 0;

namespace {

constexpr const char *kWho = "TSignSensor";

// The signs of one selected type. Sign holds copies of entries in the sensor's main list, of which
// the first count are valid.
struct SelBlock {
    char Type[32];
    int TypeId;
    int count;
    tTSignObs Sign[TSignSensor_SignsPerType];
};

struct tTSignSensorPriv {
    // Road query handle owned by the sensor. It stays null while the sensor is inactive and is
    // released in TSignSensor_Delete.
    tRoadTrfSignEval *Eval;
    int Selection; // 0 all types, 1 selected types
    int nSelType;
    // Set when the selection is missing or yields no usable type; such a sensor has no handle, and
    // Calc must not query with it.
    unsigned char Inactive;
    unsigned char ExtMotion;
    sensors::UpdateClock clock;
    int PosInFrB;
    double RefOffset[3];
    // Square of the range, compared directly with the road's squared distances.
    double range2;
    double Region[4][2]; // search region, sensor coordinates
    tSegmSens segm;
    SelBlock Sel[TSignSensor_MaxSelTypes];
};

std::vector<tTSignSensor> records;
std::vector<tTSignSensorPriv> privs;
tTSignSensor TSignSensorDummy;
tTSignSensorPriv tsignSensorDummy;
// True from a completed declaration until Delete. It keeps Delete after a failed New from
// redeclaring outputs that were never declared.
bool declared = false;
// One buffer shared by all sensors and overwritten by each query, so its contents are used only
// within the same update.
tRoadTrfSignList found; // the signs of the last query

void resetObs(tTSignObs &o)
{
    memset(static_cast<void *>(&o), 0, sizeof o);
    // Ids from 0 upwards are accepted as real, so an empty slot needs -1 rather than the zero left
    // by memset.
    o.ObjId = -1;
    o.Main.Id = o.Suppl0.Id = o.Suppl1.Id = -1;
}

void zero(tTSignSensor &s)
{
    memset(static_cast<void *>(&s), 0, sizeof s);
    for (tTSignObs &o : s.Sign)
        resetObs(o);
}

void zeroPriv(tTSignSensorPriv &p)
{
    memset(static_cast<void *>(&p), 0, sizeof p);
    // The memset also wipes the clock's defaults. With nCycle at 0 every tick would report an
    // update, so they are put back here.
    p.clock = sensors::UpdateClock{};
}

// Replaces both arrays with n blank entries. The segment data is released first, but the Eval
// handles are not, so they must already have been given up through Delete.
void allocate(size_t n)
{
    for (tTSignSensorPriv &p : privs)
        FSpaceSensor_DeleteSegmSens(&p.segm);
    records.clear();
    records.resize(n);
    privs.clear();
    privs.resize(n);
    for (size_t i = 0; i < n; i++) {
        zero(records[i]);
        zeroPriv(privs[i]);
    }
    // The storage may have moved, so the public pointer has to follow each allocation.
    TSignSensor = records.data();
}

std::string key(int i, const char *suffix)
{
    return "Sensor.TSign." + std::to_string(i) + suffix;
}

void declObs(tDDefPrefix *d, tTSignObs &o)
{
    DDefMeaning("id of the traffic sign seen");
    DDefInt(d, "Main.Id", "", &o.Main.Id, DVA_None);
    DDefMeaning("first value of the traffic sign (a speed limit, say)");
    DDefFloat(d, "Main.val0", "", &o.Main.val0, DVA_None);
    DDefMeaning("second value of the traffic sign");
    DDefFloat(d, "Main.val1", "", &o.Main.val1, DVA_None);
    DDefMeaning("distance from the sensor to the traffic sign");
    DDefDouble4(d, "ds", "m", &o.ds_p, DVA_None);
    DDefMeaning("position of the traffic sign relative to the sensor, in the sensor's frame");
    DDefDouble4_3x1(d, "ds", "m", o.ds, DVA_None);
}

// Declares the outputs of sensor i. Names and layout are always taken from the live record, while
// the dummy flag changes only the addresses. Redeclaring with it therefore repeats the same names
// on static storage, which works only while the live record still has its name, selection and type
// blocks.
void declQuants(int i, bool dummy)
{
    const tTSignSensor &live = records[(size_t)i];
    const tTSignSensorPriv &lp = privs[(size_t)i];
    tTSignSensor &s = dummy ? TSignSensorDummy : records[(size_t)i];
    tTSignSensorPriv &p = dummy ? tsignSensorDummy : privs[(size_t)i];
    const char *name = live.bs.Name;
    tDDefPrefix *d = DDefaultCreate("Sensor.TSign.%s.", name);
    if (lp.ExtMotion) {
        DDefMeaning("x of the sensor's position given from outside");
        DDefDouble4(d, "tx_ext", "m", &s.tx_ext, DVA_IO_Out);
        DDefMeaning("y of the sensor's position given from outside");
        DDefDouble4(d, "ty_ext", "m", &s.ty_ext, DVA_IO_Out);
        DDefMeaning("z of the sensor's position given from outside");
        DDefDouble4(d, "tz_ext", "m", &s.tz_ext, DVA_IO_Out);
        DDefMeaning("roll of the sensor given from outside");
        DDefDouble4(d, "rx_ext", "rad", &s.rx_ext, DVA_IO_Out);
        DDefMeaning("pitch of the sensor given from outside");
        DDefDouble4(d, "ry_ext", "rad", &s.ry_ext, DVA_IO_Out);
        DDefMeaning("yaw of the sensor given from outside");
        DDefDouble4(d, "rz_ext", "rad", &s.rz_ext, DVA_IO_Out);
    }
    DDefMeaning("simulation time of the sensor's last measurement");
    DDefDouble4(d, "TimeStamp", "s", &s.TimeStamp, DVA_None);
    DDefMeaning("number of traffic signs the sensor sees");
    DDefInt(d, "nSign", "", &s.nSign, DVA_None);
    // Without a type selection the signs are numbered directly under the sensor; with one they
    // appear only under their type's name, each type with its own counter.
    if (lp.Selection == 0) {
        for (int j = 0; j < nSignMax; j++) {
            DDefPrefix(d, "Sensor.TSign.%s.%d.", name, j);
            declObs(d, s.Sign[j]);
        }
    } else {
        for (int b = 0; b < lp.nSelType; b++) {
            SelBlock &blk = p.Sel[b];
            DDefPrefix(d, "Sensor.TSign.%s.%s.", name, lp.Sel[b].Type);
            DDefMeaning("number of traffic signs of this type the sensor sees");
            DDefInt(d, "nSign", "", &blk.count, DVA_None);
            for (int k = 0; k < TSignSensor_SignsPerType; k++) {
                DDefPrefix(d, "Sensor.TSign.%s.%s.%d.", name, lp.Sel[b].Type, k);
                declObs(d, blk.Sign[k]);
            }
        }
    }
    DDefaultDelete(d);
}

// Full aperture in degrees to the half angle; 1 limited, 0 fine, -1 not positive.
int aperture(double deg, double &half, const char *who, const char *what)
{
    // A full aperture of 120 becomes a half angle of 0.785 rad, one of 60 becomes 0.524. The
    // result 1 still counts as success, since the callers reject only negative values.
    if (deg > 90) {
        LogWarnF(EC_Init, "%s: max. %s aperture is %ddeg. Value is limited to %ddeg", who, what, 90, 90);
        half = 0.78539814;
        return 1;
    }
    // Written as a negation so that a NaN is refused as well.
    if (!(deg > 0)) {
        LogErrF(EC_Init, "%s: %s aperture must have a positive non-zero value", who, what);
        return -1;
    }
    half = deg * 0.008726646;
    return 0;
}

// The sign selection; false when a handle could not be made.
bool readSelection(tInfos *inf, int i, const char *who, tTSignSensorPriv &p)
{
    char **lines = iGetTxtOpt(inf, key(i, ".SignSelection").c_str());
    // A missing selection is no error: the sensor stays configured and declared but inactive, and
    // the run goes on.
    if (lines == nullptr || lines[0] == nullptr) {
        free(lines);
        p.Inactive = 1;
        return true;
    }
    if (strcmp(lines[0], "All") == 0) {
        free(lines);
        p.Selection = 0;
        p.Eval = RoadGetTrfSignEval(Env.Road, -1, -1, nullptr);
    } else {
        p.Selection = 1;
        int ids[TSignSensor_MaxSelTypes];
        for (char **l = lines; *l != nullptr; l++) {
            if ((*l)[0] == '\0' || (*l)[0] == '#')
                continue;
            if (p.nSelType == TSignSensor_MaxSelTypes) {
                LogWarnF(EC_Init, "%s: maximum number for sign selection=%d exceeded", who, TSignSensor_MaxSelTypes);
                break;
            }
            const int id = RoadGetTrfSignTypeId(Env.Road, *l);
            bool repeated = false;
            // Types have to be distinct, because update puts a sign into the first matching block
            // only and a second block of the same type would stay empty.
            for (int k = 0; k < p.nSelType; k++)
                repeated = repeated || ids[k] == id;
            if (id < 0 || repeated)
                continue;
            SelBlock &b = p.Sel[p.nSelType];
            snprintf(b.Type, sizeof b.Type, "%s", *l);
            // The id is stored twice: ids narrows the road query, while TypeId later sorts the
            // results into blocks.
            b.TypeId = ids[p.nSelType++] = id;
        }
        free(lines);
        if (p.nSelType == 0) {
            p.Inactive = 1;
            return true;
        }
        p.Eval = RoadGetTrfSignEval(Env.Road, -1, p.nSelType, ids);
    }
    if (p.Eval == nullptr) {
        LogErrF(EC_Init, "%s: failed to create road traffic sign handle", who);
        return false;
    }
    return true;
}

// Fills record i and its private state from the vehicle file. Any nonzero result makes
// TSignSensor_New abandon all sensors, so handles made before a failure are released there.
int readSensor(tInfos *inf, int i)
{
    tTSignSensor &s = records[(size_t)i];
    tTSignSensorPriv &p = privs[(size_t)i];
    char who[32];
    snprintf(who, sizeof who, "%s %d", kWho, i);
    if (iGetNamedBdySensor(inf, key(i, "").c_str(), &s.bs) != 0)
        return -1;
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    if (s.bs.Frame == nullptr || s.bs.Frame->MountIdx > 1) {
        LogErrF(EC_Init, "%s: supports actually only the vehicle frames Fr1A and Fr1B", who);
        return -2;
    }
    s.range = iGetDbl(inf, key(i, ".range").c_str());
    if (!(s.range > 0)) {
        LogErrF(EC_Init, "%s: sensor range must have a positive non-zero value", who);
        return -1;
    }
    p.range2 = s.range * s.range;
    if (aperture(iGetDbl(inf, key(i, ".alpha").c_str()), s.alpha, who, "horizontal") < 0 ||
        aperture(iGetDbl(inf, key(i, ".theta").c_str()), s.theta, who, "vertical") < 0)
        return -2;
    // The search polygon is wider than the field of view, and update applies the exact limits.
    // Both half angles at 0.524 rad give a = 0.74; with range 50 the far edge lies at 52 and
    // reaches about 49.5 to each side. Since each half angle is at most 45 degrees, a stays below
    // 64 degrees and the tangent stays finite.
    const double a = std::sqrt(s.alpha * s.alpha + s.theta * s.theta), r = s.range + 2;
    // The corners run round the outline in order; swapping two would make the polygon cross
    // itself.
    const double region[4][2] = {{-2, -2}, {-2, 2}, {r, r * std::tan(a) + 2}, {r, -r * std::tan(a) - 2}};
    memcpy(p.Region, region, sizeof region);
    // A list with fewer than three angles leaves the others at zero, but a missing or unreadable
    // one fails the sensor.
    double rot[3] = {0, 0, 0};
    if (sensors::readNumbers(inf, key(i, ".rot").c_str(), rot, 3) <= 0) {
        iGetDbl(inf, key(i, ".rot").c_str());
        return -2;
    }
    for (int k = 0; k < 3; k++)
        s.rot[k] = rot[k] * sensors::kDeg2Rad;
    int nH = 1;
    // A grid the segment angle cannot build would leave the sensor blind.
    if (FSpaceSensor_AllocAndPrepSegmSens(&p.segm, s.rot, &nH, 1, 0, who, s.alpha,
                                          iGetDblOpt(inf, key(i, ".alpha_sgm").c_str(), 90) * sensors::kDeg2Rad,
                                          s.theta) != 0) {
        LogErrF(EC_Init, "%s: the segment angle '%s' gives more than the %d segments a sensor can have", who,
                key(i, ".alpha_sgm").c_str(), (int)SegmSens_MaxSegm);
        return -2;
    }
    if (!readSelection(inf, i, who, p))
        return -2;
    p.clock.setRate(iGetDblOpt(inf, key(i, ".UpdRate").c_str(), 30));
    // The public rate is the clock's value, already truncated and limited to 1..1000, not the
    // number in the file.
    s.UpdRate = p.clock.UpdRate;
    p.clock.nCycleOffset = iGetIntOpt(inf, key(i, ".nCycleOffset").c_str(), 0);
    p.ExtMotion = iGetIntOpt(inf, key(i, ".ExtMotion").c_str(), 0) != 0 ? 1 : 0;
    p.PosInFrB = iGetIntOpt(inf, key(i, ".PosInFrB").c_str(), 0);
    if (p.PosInFrB) {
        double ref[3] = {0, 0, 0}, refSys[3] = {0, 0, 0};
        sensors::readNumbers(inf, key(i, ".RefPoint").c_str(), ref, 3);
        sensors::readNumbers(inf, "RefPointInputSystem", refSys, 3);
        // Shifts results from the sensor to the reference point. With the sensor at x = 2.0,
        // RefPoint at 0.5 and a zero system offset this is 1.5, so a sign 10 ahead is reported at
        // 11.5.
        for (int k = 0; k < 3; k++)
            p.RefOffset[k] = s.bs.pos[k] - (ref[k] - refSys[k]);
    }
    return 0;
}

void publishConfig(int n)
{
    sensors::publishConeConfig(kWho, 28, n, records, privs);
}

// Empties the main list and the type blocks. Only slots in use are reset, which is enough because
// every slot beyond the counts is already blank.
void resetLists(tTSignSensor &s, tTSignSensorPriv &p)
{
    const int n = s.nSign;
    s.nSign = 0;
    for (int j = 0; j < n && j < TSignSensor_MaxSigns; j++)
        resetObs(s.Sign[j]);
    for (int b = 0; b < p.nSelType; b++) {
        for (int k = 0; k < p.Sel[b].count; k++)
            resetObs(p.Sel[b].Sign[k]);
        p.Sel[b].count = 0;
    }
}

void copyBoard(tTSignBoard &to, const tRoadTrfSignBlock &from)
{
    memcpy(to.Type, from.Type, sizeof to.Type);
    memcpy(to.Text, from.Attr, sizeof to.Text);
    // The copies take the destination's size, so the source arrays must be at least as long; a
    // text that fills the array is cut by one character to end it.
    to.Type[sizeof to.Type - 1] = to.Text[sizeof to.Text - 1] = '\0';
    to.Id = from.TypeId;
    to.val0 = from.val0;
    to.val1 = from.val1;
}

// Moves the sensor to its current pose and collects the signs it sees. It appends to the lists, so
// resetLists must have run just before.
void update(tTSignSensor &s, tTSignSensorPriv &p)
{
    s.TimeStamp = SimCore.Time;
    BdySensor_Calc(&s.bs);
    tSegmSens &g = p.segm;
    if (s.bs.Frame != nullptr)
        memcpy(g.FrameMat, s.bs.Frame->Tr2Fr0, sizeof g.FrameMat);
    for (int k = 0; k < 3; k++)
        g.t_0[k] = s.bs.Pos_0[k];
    if (p.ExtMotion) {
        const double r[3] = {s.rx_ext, s.ry_ext, s.rz_ext}, t[3] = {s.tx_ext, s.ty_ext, s.tz_ext};
        sensors::rotZYX(r, g.ExtMat);
        // The outside offset is turned by the frame matrix alone, so it is measured along the
        // vehicle frame's axes and not the sensor's.
        for (int k = 0; k < 3; k++)
            g.t_0[k] += g.FrameMat[k][0] * t[0] + g.FrameMat[k][1] * t[1] + g.FrameMat[k][2] * t[2];
    }
    // The outside rotation is applied in the mounted sensor's own axes, then mounting, then frame.
    // The complete product must exist before the limiting planes are computed from it.
    sensors::matMul(g.MountMat, g.ExtMat, g.MountExtMat);
    sensors::matMul(g.FrameMat, g.MountExtMat, g.Tr2Fr0);
    memcpy(s.pos, g.t_0, sizeof s.pos);
    memcpy(s.Tr, g.Tr2Fr0, sizeof s.Tr);
    FSpaceSensor_CalcSegmInFr0(&g);

    double ex[2] = {g.Tr2Fr0[0][0], g.Tr2Fr0[1][0]}, ey[2] = {g.Tr2Fr0[0][1], g.Tr2Fr0[1][1]};
    // The sensor's x and y axes are projected onto the ground and brought back to unit length.
    // Otherwise a pitch of 30 degrees would shrink a reach of 52 to 45. An axis pointing straight
    // up has no ground length, and the division is skipped.
    const double lx = std::hypot(ex[0], ex[1]), ly = std::hypot(ey[0], ey[1]);
    if (lx > 0 && ly > 0) {
        ex[0] /= lx, ex[1] /= lx, ey[0] /= ly, ey[1] /= ly;
    }
    tRoadTrfSignArea area{};
    area.nPnt = 4;
    for (int k = 0; k < 4; k++) {
        area.Pnt[k][0] = g.t_0[0] + p.Region[k][0] * ex[0] + p.Region[k][1] * ey[0];
        area.Pnt[k][1] = g.t_0[1] + p.Region[k][0] * ex[1] + p.Region[k][1] * ey[1];
    }
    memcpy(area.Pos, g.t_0, sizeof area.Pos);
    const int n = RoadGetTrfSigns(p.Eval, &area, &found);
    const double xAxis[3] = {g.Tr2Fr0[0][0], g.Tr2Fr0[1][0], g.Tr2Fr0[2][0]};
    // A negative result from the query gives no iterations, so the previous lists stay cleared.
    for (int k = 0; k < n && k < found.nSign; k++) {
        const tRoadTrfSignInfo &e = found.Sign[k];
        const double *v = e.DistVec;
        // The projection on the sensor's x axis must be positive, which drops the signs that the
        // polygon's strip behind the sensor lets in.
        if (e.Dist2 > p.range2 || v[0] * xAxis[0] + v[1] * xAxis[1] + v[2] * xAxis[2] < 0.001)
            continue;
        // The road's list does not mark two-sided signs: every sign shows one face.
        if (v[0] * e.Normal[0] + v[1] * e.Normal[1] + v[2] * e.Normal[2] > -0.001)
            continue;
        if (FSpaceSensor_CheckIfOutsideSensor(&g, v, 0) != 0)
            continue;
        // The road's list comes nearest first, so the candidates keep its order.
        if (s.nSign == TSignSensor_MaxSigns)
            break;
        tTSignObs &o = s.Sign[s.nSign++];
        resetObs(o);
        o.facing = 1;
        o.ObjId = e.ObjId;
        memcpy(o.pos, e.Pos, sizeof o.pos);
        // R is indexed by column below, which applies its transpose and turns the Fr0 vector into
        // frame or sensor axes.
        const double(*R)[3] = p.PosInFrB ? g.FrameMat : g.Tr2Fr0;
        for (int j = 0; j < 3; j++)
            o.ds[j] = R[0][j] * v[0] + R[1][j] * v[1] + R[2][j] * v[2] + (p.PosInFrB ? p.RefOffset[j] : 0);
        // This remains the distance from the sensor even when ds has been shifted to the reference
        // point.
        o.ds_p = std::sqrt(e.Dist2);
        o.zMount = e.zMount;
        o.Detectability = e.Detectability;
        copyBoard(o.Main, e.Main);
        copyBoard(o.Suppl0, e.Suppl0);
        copyBoard(o.Suppl1, e.Suppl1);
    }
    // A full block skips further signs of its type, though they stay in the main list. As that
    // list runs nearest first, each block keeps the nearest ones.
    for (int j = 0; p.Selection == 1 && j < s.nSign; j++) {
        for (int b = 0; b < p.nSelType; b++) {
            SelBlock &blk = p.Sel[b];
            if (blk.TypeId == s.Sign[j].Main.Id && blk.count < TSignSensor_SignsPerType) {
                blk.Sign[blk.count++] = s.Sign[j];
                break;
            }
        }
    }
}

} // namespace

extern "C" {

int TSignSensor_Init(void)
{
    TSignCountMax = 5;
    allocate(5);
    TSignSensorCount = 0;
    zero(TSignSensorDummy);
    zeroPriv(tsignSensorDummy);
    return 0;
}

int TSignSensor_New(tInfos *vehicleInf)
{
    const int n = vehicleInf != nullptr ? iGetIntOpt(vehicleInf, "Sensor.TSign.N", 0) : 0;
    if (n <= 0)
        return 0;
    if (sensors::checkSensorCount(kWho, n) != 0)
        return -1;
    // Capacity doubles from 5, so 12 sensors get 20 records. The empty test matters after Cleanup,
    // which frees the arrays but leaves the capacity number as it was.
    if (TSignCountMax < n || records.empty()) {
        while (TSignCountMax < n)
            TSignCountMax *= 2;
        allocate((size_t)TSignCountMax);
    }
    tRoadTrfSignInfo *all = nullptr;
    const int count = RoadGetAllTrfSigns(Env.Road, -1, &all);
    // Only the number of signs is wanted here, so the list is freed at once, before the result is
    // checked.
    free(all);
    if (count < 0) {
        LogErrF(EC_Init, "%s: failed to read traffic signs from the road", kWho);
        TSignSensor_Delete();
        return -1;
    }
    // Fixes how many sign slots declQuants declares per sensor, so it has to be set before the
    // declarations below.
    nSignMax = std::min(count, (int)TSignSensor_MaxSigns);
    // A road without signs leaves the sensors unread and undeclared, and with a count of 0 Calc
    // has nothing to do.
    if (count == 0) {
        TSignSensorCount = 0;
        return 0;
    }
    for (int i = 0; i < n; i++) {
        TSignSensorCount = i + 1;
        const int rc = readSensor(vehicleInf, i);
        // One bad sensor undoes them all. Nothing has been declared yet, so Delete only releases
        // and blanks.
        if (rc != 0) {
            TSignSensor_Delete();
            return -1;
        }
    }
    // Declaring waits until every sensor has been read, so a failure half way leaves no outputs
    // pointing at wiped records.
    for (int i = 0; i < n; i++)
        declQuants(i, false);
    declared = true;
    publishConfig(n);
    return 0;
}

// Between two updates a sensor's lists and time stamp keep their last values; they are cleared
// only in the cycle that refills them.
int TSignSensor_Calc(double)
{
    for (int i = 0; i < TSignSensorCount; i++) {
        tTSignSensor &s = records[(size_t)i];
        tTSignSensorPriv &p = privs[(size_t)i];
        if (p.Inactive) {
            resetLists(s, p);
            continue;
        }
        if (!p.clock.tick())
            continue;
        resetLists(s, p);
        update(s, p);
    }
    return 0;
}

// Ends the run but keeps the arrays for the next New. The outputs are redirected first, because
// zeroing the records erases the names that the redirection needs. The second loop covers the
// whole capacity, not just the sensors in use.
void TSignSensor_Delete(void)
{
    if (declared)
        for (int i = 0; i < TSignSensorCount; i++)
            declQuants(i, true);
    declared = false;
    for (size_t i = 0; i < records.size(); i++) {
        RoadDeleteTrfSignEval(privs[i].Eval);
        FSpaceSensor_DeleteSegmSens(&privs[i].segm);
        zero(records[i]);
        zeroPriv(privs[i]);
    }
    TSignSensorCount = 0;
}

int TSignSensor_Cleanup(void)
{
    // Delete has to come first, while the outputs and handles still refer to live arrays.
    TSignSensor_Delete();
    records.clear();
    records.shrink_to_fit();
    privs.clear();
    privs.shrink_to_fit();
    TSignSensor = nullptr;
    return 0;
}

int TSignSensor_FindIndexForName(const char *name)
{
    // A null name finds nothing, and among equal names the lowest index wins.
    for (int i = 0; name != nullptr && i < TSignSensorCount; i++)
        if (strcmp(records[(size_t)i].bs.Name, name) == 0)
            return i;
    return -1;
}

} // extern "C"
