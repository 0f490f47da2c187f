// LinkAxle.h — the frame every multibody axle kind of class SuspKnC is built on (FourLink,
// DoubleWishbone, McPherson, TwistBeam and their Extend kinds): one instance serves both wheels of
// an axle; its creation reads the common keys, lets the kind read and lay out its bodies, builds the
// kind's equations, finds the rest offsets that make the design position an equilibrium, makes the
// kinematics maps (over both wheels' travel, or for a steered kind over the compression and the
// rack's travel) and the compliance maps, keeps the Jacobian for the linear-implicit integrator and
// finds a stable oversampling rate for the explicit one; its cycle answers from the maps or steps
// the equations in substeps or solves them statically. A kind supplies what differs: the bodies,
// the equations, the rest unknowns, the bushings, the printout, the quantity groups and the
// animation message (the virtual functions below).
#pragma once

#include "LinkAxleRecord.h"
#include "MBAxleRate.h"
#include "StaticForces.h"
#include "Susp.h"
#include "Vec3.h"

#include <memory>
#include <string>
#include <vector>

struct tDDefPrefix;

namespace vq::linkaxle {

enum { CalcMode_Dyn = 0, CalcMode_Stat = 1, CalcMode_Map = 2 };
// The most nodes along a map's axis: 99 by 99 closure solutions build in a few seconds.
constexpr int kMaxNodes = 99;
constexpr int MaxMapValues = 10 + 6 * MaxMapBushings;

// What the frame needs to know of a kind before it is made.
struct KindInfo {
    const char *name; // the registered kind, in messages
    const char *word; // the quantities' first word ("FourLink" for both four-link kinds)
    int nDOF;         // coordinates
    int nRest;        // rest-position unknowns and residuals
    // The word that names the kind in the message of a failed steer map, and of a failed static
    // step (null: the name).
    const char *mapWord = nullptr;
    const char *stepWord = nullptr;
    // The LEIF weight c: 0 reads it from "dano" (default 0.6); another value is the kind's own.
    double leifWeight = 0;
    // Always steered: the steer map's keys are read and checked with the common ones.
    bool steered = false;
    // A map node's input: i (max / h), or (i max) / h.
    bool nodeByProduct = false;
};

// A bushing with the two points it is evaluated between, the first body's first.
struct BushingEval {
    tBushing *b;
    const tBdyPoint *p1, *p2;
};

// A body that shares its mass between the carrier and the vehicle by the inclination of the line
// from its carrier joint to its vehicle joint.
struct MassShare {
    const tBdy *body;
    const double *carrierJoint, *vehicleJoint;
};

// What the generalised carrier mass of one side is made of.
struct CarrierMass {
    const tBdy *carrier;
    const double *carrierPos; // the carrier's centre of mass
    const tBdy *full[2];      // bodies counted whole (null: none)
    MassShare share[5];
    int nShare;
    const tBdy *damper, *spring;
    // The lower link's joint on the carrier and its vehicle joint: the damper and spring count by
    // how near their lower points sit to the carrier.
    const double *wishJoint, *wishVehicle;
};

// The static solver's state of one axle: unknowns, workspace and counters.
struct Solver {
    class LinkAxle *axle = nullptr;
    tSuspKnCIF *L = nullptr, *R = nullptr; // the records the residual functions step on
    int n = 0;
    double x[MaxDOF] = {};
    double res[MaxDOF] = {};
    double work[2 * MaxDOF * MaxDOF + 5 * MaxDOF] = {};
    int iwork[MaxDOF] = {};
    int nIteration = 0;
    int nIterationTot = 0;
};

class LinkAxle {
public:
    explicit LinkAxle(tAxle &axle, const KindInfo &info) : ax(axle), kind(info) {}
    virtual ~LinkAxle() = default;
    LinkAxle(const LinkAxle &) = delete;
    LinkAxle &operator=(const LinkAxle &) = delete;

    // ---- what a kind supplies --------------------------------------------------------------------
    // Its keys from the first of the kind's own (the hardpoints, bodies and bushings); false after
    // the message. The frame has read the common keys, the wheel bodies and the plungers' data.
    virtual bool readKind(struct tInfos *inf) = 0;
    // Centres of mass, joint vectors, points, the bushings' list, the map bushings and the stabilizer
    // angles; then the equations of the chosen set (0, or -1 after the message) and the pointer tables.
    virtual void geometry() = 0;
    virtual int makeEquations() = 0;
    // The equations of the chosen set, on the record: kinematics, dynamics with (h, dano), Jacobian.
    virtual void kinematics() = 0;
    virtual void dynamics(double h) = 0;
    virtual void jacobian() = 0;
    // The kind's own force elements after the plungers (FourLink: the trailing arms' torsion).
    virtual void kindForces() {}
    // The kind's own inputs of a substep from the records, before the kinematics (a steering rack).
    virtual void kindInputs(const tSuspKnCIF *, const tSuspKnCIF *) {}
    // The LEIF integrator's substeps per cycle when "OSRate" is not given.
    virtual int defaultOSRate() const { return 3; }
    // The rest unknowns (plunger rest offsets first) into their places, and the residuals.
    virtual void setRest(const double *v) = 0;
    virtual void restResiduals(double *r) const = 0;
    virtual CarrierMass carrierMass(int side) const = 0;
    virtual void printParams() const = 0;
    // The kind's quantity groups under the base text "<word>.<prefix>.".
    virtual void declGroups(tDDefPrefix *p, const char *base) = 0;
    // The animation message: its kind and length (at most 1024 bytes).
    virtual int animMessage(unsigned char *out, int *msgKind) const = 0;
    // A blank instance of the kind: where the quantities point once an axle is deleted.
    virtual std::unique_ptr<LinkAxle> blank() const = 0;
    // The kinematics maps of both sides and their evaluation at the cycle's inputs: values and
    // derivatives by the own travel (dq0) and by the map's second input (dq1) into dqComp and, by
    // default, dqCompOpp. The frame's maps are over the own and the opposite wheel's travel.
    virtual int makeKinMaps();
    virtual void evalKinMaps(tSuspKnCIF *rec[2], double val[2][MaxMapValues], double dq0[2][MaxMapValues]);
    // The maps' values at the travel the axle's own wheels have, where the wheels' centres stand
    // lift (m) above the maps' at the records' travel: the travel that puts them there by the maps'
    // slopes (the records' dqComp, dqCompOpp of evalKinMaps). The compliance is the pose against
    // these, in every mode: the wheels follow the car's travel only on the tire plungers, whose
    // deflection is the car's own tire's business.
    void mapsAtOwnTravel(tSuspKnCIF *rec[2], const double lift[2], double own[2][MaxMapValues]) const;
    // In a static solution of the cycle: the part of the axle's lengths at its present pose that
    // lies in its wheels' travel off the records' (statMaps: the maps at the records' travel), which
    // the car's forces do not follow.
    void offCarTravel(tSuspKnCIF *rec[2]);
    // The name of the wheel-centre height quantity (L and R appended).
    virtual const char *heightName() const { return "tz_RefWheel2WishLow"; }
    // A steered kind: the rack's travel side s's map is evaluated at (the other record's).
    virtual double mapRack(tSuspKnCIF *rec[2], int s) const { return rec[1 - s]->qSteer; }
    // Asked for the right module of an axle, the kind answers with a record that holds the module
    // alone (never stepped; deleting it frees only itself) rather than refusing.
    virtual bool bareForRightModule() const { return false; }
    // Around every static solve, of the rest position and of the closure (on, then off): a kind
    // whose bodies turn freely about an axis of their own holds them there while it solves.
    virtual void holdFreeTurns(bool) {}

    // ---- the frame ---------------------------------------------------------------------------------
    // Creation in the kind's order; null after the message (the instance is deleted).
    static LinkAxle *create(std::unique_ptr<LinkAxle> axle, struct tInfos *inf, tSuspKnC_CfgIF *cfg);
    static void destroy(LinkAxle *axle);
    // The cycle; 0, or -1 when the static solution fails.
    int calc(tSuspKnCIF *L, tSuspKnCIF *R, double dt);
    // One substep: inputs, equations, force elements, integration; with output, the wheel pose and
    // the element lengths into both records' Kin.
    void step(tSuspKnCIF *L, tSuspKnCIF *R, int output, double h);
    void calcLength();
    // The rest offsets; 0, else the solver's result.
    int solveRest(tSuspKnCIF *L, tSuspKnCIF *R);
    // The kinematic closure from refal_x0; 0, or the solver's result. The solution stays in the
    // record.
    int solveKin(tSuspKnCIF *L, tSuspKnCIF *R);
    void setCoords(const double *q, bool rates);
    int getComX(int dir, int loadedSide);
    // The stable rate of the explicit integrator, from the loaded rest (vq::mbaxle); 0, or -1 after
    // the message.
    int searchOSRate();
    // A steered kind's rack travel t with its rate and acceleration, held at the maps' range
    // (plus and minus "Cfg.qSteer_max"): beyond, the maps know nothing and the road wheels would
    // turn on to any angle. True when held.
    bool holdRack(double &t, double &v, double &a) const;
    // Once per run: whether the steering can ask for more rack than the maps span (its ratio at the
    // driver's largest steering-wheel angle), and the first time it does.
    void watchRack(const tSuspKnCIF *L);
    // The implicit integrator's Jacobian of the generalised forces by the rates takes in the
    // dampers' (their characteristics' slope about rest, on the present pose).
    void damperJacobian();
    // A steered kind on the implicit integrator: the design position's Jacobian serves the rack's
    // travel where it holds the axle; a column of the steer maps where it does not gets the
    // Jacobian of its own pose (with the rack far out the links' directions have turned away from
    // the design position's). 0 (no message: nothing fails here).
    int steerJacobians();
    // Whether the Jacobian in the record holds the axle at pose q with rack travel rack, at the run's
    // substep times stretch: from the pose nudged and without load, its accelerations die out.
    bool jacobianHolds(const double *q, double rack, double stretch);
    // The cycle's Jacobian for the rack's travel: its map column's own, or the design position's.
    void pickJacobian(double rack);
    // The message of a run that cannot go on (an end of vq::mbaxle's adaptRate or watchFixedRate).
    void tellInstability(int end) const;
    void declQuants();
    int publishAnimMessage() const;

    tAxle &ax;
    const KindInfo &kind;
    Solver solver;
    vq::mbaxle::GrowthWatch growth; // the explicit run's watch on growing accelerations
    vq::mbaxle::StaticForces statForces;
    // Where the present substep starts after the cycle's time: inputs the records give for the
    // cycle's time, and that move within it (a rack), are carried on by their rates to here.
    double subStepAt = 0;
    const double (*statMaps)[MaxMapValues] = nullptr;
    BushingEval bushings[MaxBushings] = {}; // in the order of their evaluation
    int nBushings = 0;
    tBushing *mapBushings[2][MaxMapBushings] = {}; // per side, in the maps' order
    int nMapBushings = 0;
    bool quantsDeclared = false;
    bool rackRangeTold = false, rackHeldTold = false;
    bool damperInJacobian = false;
    double peakAccel = 0; // the largest acceleration of the last cycle's last substep (none: infinity)
    // The steer maps' columns at zero travel: their coordinates (n per column), and where the design
    // position's Jacobian does not hold the axle the column's own Jacobian (Jq, then Jqp without the
    // dampers', n n each); the design position's pair with the dampers' and the dampers' term alone;
    // the column whose Jacobian is in the record (-1: the design position's).
    std::vector<double> columnQ, columnJac, designJac, damperJac;
    std::vector<char> ownJac;
    int jacColumn = -1;

protected:
    // Helpers for the kinds' readers and printouts.
    // A hard point, refused beyond vq::bushing::kFarthest of the vehicle's origin.
    static bool readPos(struct tInfos *inf, const char *key, double out[3]);
    // A joint's rotational stiffness or damping (three values): none negative, component needed (0
    // to 2; -1 none) positive; zOnly: a joint about z, whose x and y act on nothing and are not
    // judged. False after the message.
    static bool readRates(struct tInfos *inf, const char *key, double out[3], int needed = -1, bool zOnly = false);
    // A body's mass and inertia; a moving one's must be positive, one only counted for the carrier's
    // mass (a spring, a damper beside the equations) 0 or more; false after the message.
    static bool readBody(struct tInfos *inf, const char *name, tBdy &b, bool moving = true);
    // The stabilizer bar read once and halved into both sides' halves.
    static bool readBarHalves(struct tInfos *inf, const char *name, tBdy &left, tBdy &right);
    // "Vehicle.SpringFrcOnWC", "Vehicle.DamperFrcOnWC" and the eight spring and damper points.
    bool readForcePoints(struct tInfos *inf);
    // A force element's two points apart (part "SpringFrc" or "DamperFrc", side "L" or "R"); false
    // after the message.
    static bool elementApart(struct tInfos *inf, const char *part, const char *side, const double upp[3],
                             const double low[3]);
    // A link's two ends (keys ka and kb, a link named what, with its article) apart; false after the
    // message.
    static bool linkApart(struct tInfos *inf, const std::string &ka, const double a[3], const std::string &kb,
                          const double b[3], const char *what);
    // "<carrier>.StaticCamber" and ".StaticToe" of one side, the left side's negated; false after
    // the message of an angle no wheel stands at.
    bool readStaticAngles(struct tInfos *inf, int side, const char *carrier);
    // The wheel bodies from the vehicle, moved into the axle's system.
    bool copyWheels();
    // The frame's part of a side's geometry: the wheel's rotation in the carrier, the plunger, the
    // spring and damper points (the lower ones from the carrier's and the lower link's centres of
    // mass, on their orientations) and the vehicle's identity.
    void frameGeometry(int side, const double carrierPos[3], const double (*carrierR)[3], const double wishPos[3],
                       const double (*wishR)[3]);
    void addBushing(tBushing *b, const tBdyPoint *p1, const tBdyPoint *p2);
    // The steer map's keys and their check (a steered kind that reads them itself).
    bool readSteerKeys(struct tInfos *inf);
    // The steer&comp maps: both wheels compressed alike over the rows, the rack's travel (the left
    // record's steering coordinate) over the columns; each solution stored into both sides' grids.
    int makeSteerMaps();
    // Node i of a map whose half count h spans max.
    double node(int i, double max, int h) const { return kind.nodeByProduct ? i * max / h : i * (max / h); }
    bool nodeCount(const char *key, int n) const;
    // A map's range: positive and at most most; false after the message naming key and file.
    bool mapRange(const char *key, double v, double most) const;
    // A kinematics map's point (i, j) of a side: the record's ten values, then the side's map
    // bushings' angles and translations.
    void saveMapPoint(struct tMData *md, int i, int j, const tSuspKnCIF &rec, int side) const;
    static void logVec(const char *label, const double v[3]);
    // "<label> x y z [unit]", the twist-beam kinds' printout line.
    static void logLine(const char *label, const double v[3], const char *unit = "m");
    void logTires() const;

private:
    bool readCommon(struct tInfos *inf, tSuspKnC_CfgIF *cfg);
    void massCheck(const tSuspKnC_CfgIF *cfg, bool print) const;
    void freeMaps();

protected:
    tSuspKnC_CfgIF *cfg = nullptr; // while the axle is made
    std::string file;              // the axle's parameter file, for the messages
    std::string zeroKeys;          // its bushing stiffnesses of 0, as the failures' messages name them
    std::string danoNote;          // its 'dano' where it weights the implicit steps unsoundly, likewise
    // The compliance maps' loads without an equilibrium: how many maps, and the first of them.
    struct {
        int count = 0;
        char first[160] = "";
    } clips;
    int nValues() const { return 10 + 6 * nMapBushings; }
    // Solves a map's grid in its order: rows i = 0 .. h1, then again 0 .. -h1, each from rest; in a
    // row the columns j = 0 .. h2, then -1 .. -h2 from the row's first solution, each from its
    // neighbour's. set(i, j) writes the inputs into the solver's records, store(i, j) keeps the
    // point; a failed solution calls fail(i, j) for its message: true when it has filled in the
    // rest of the row's side (j not 0), and the traversal goes on; else the map fails. 0, or -1.
    template <class Set, class Store, class Fail> int traverse(int h1, int h2, Set set, Store store, Fail fail);
};

template <class Set, class Store, class Fail> int LinkAxle::traverse(int h1, int h2, Set set, Store store, Fail fail)
{
    double base[MaxDOF];
    const int n = ax.n;
    for (int pass : {+1, -1}) {
        for (int k = 0; k < n; k++)
            ax.refal_x0[k] = 0;
        for (int r = 0; r <= h1; r++) {
            const int i = pass * r;
            for (int sgn : {+1, -1}) {
                for (int c = sgn > 0 ? 0 : 1; c <= h2; c++) {
                    const int j = sgn * c;
                    set(i, j);
                    if (solveKin(solver.L, solver.R) != 0) {
                        const bool filled = fail(i, j);
                        if (j == 0 || !filled)
                            return -1;
                        break; // the rest of the row's side is the one fail filled in
                    }
                    for (int k = 0; k < n; k++)
                        ax.refal_x0[k] = *ax.qPtr[k];
                    if (j == 0)
                        for (int k = 0; k < n; k++)
                            base[k] = ax.refal_x0[k];
                    store(i, j);
                }
                for (int k = 0; k < n; k++)
                    ax.refal_x0[k] = base[k];
            }
        }
    }
    return 0;
}

// The Z-Y-X angles rx, ry, rz of a bushing's orientation matrix (its columns the bushing's axes).
void putOrientation(unsigned char *&p, const double M[3][3]);

// The points the kinds' geometry is made of: the middle of a and b; a point at "at" on a body whose
// centre is "from", turned by R; a point on the vehicle (it never moves).
void midPoint(const double a[3], const double b[3], double out[3]);
void setPoint(tBdyPoint &p, const double at[3], const double from[3], const double (*R)[3]);
void vehiclePoint(tBdyPoint &p, const double at[3], const double (*R)[3]);
// The keys' side suffix: "L" for side 0, "R" for side 1.
inline const char *sideSuffix(int s)
{
    return s == 0 ? "L" : "R";
}

// A side's stabilizer from its design positions: the bar half turns about its bearing, its link
// hangs between the bar's joint and its bushing; the link's bushing point on the carrier (design
// centre C0) and on the lower link (its axes wishLowR).
template <class Side> void stabilizerGeometry(Side &d, const double C0[3], const double (*wishLowR)[3])
{
    const double *Lb = d.StbLink.Bush.pos;
    double Lc[3];
    midPoint(Lb, d.Joint2StLink, Lc);
    vec3::copy3(d.StabiBar.pos, d.Joint2StBar);
    vec3::copy3(d.StabiLink.pos, Lc);
    vec3::setIdentity(d.StbBar.TrBdy2Vhcl);
    vec3::setIdentity(d.StbLink.TrBdy2Vhcl);
    vec3::copy3(d.Vhcl2StabiBar, d.Joint2StBar);
    vec3::sub(d.Joint2StLink, d.Joint2StBar, d.StBar2StLink);
    vec3::sub(d.Joint2StLink, Lc, d.StLink2StBar);
    setPoint(d.StLink, Lb, Lc, d.StbLink.TrBdy2Vhcl);
    setPoint(d.Carrier2StLink, Lb, C0, d.WC.TrBdy2Vhcl);
    setPoint(d.WshLow2StLink, Lb, d.WishLow.pos, wishLowR);
}

// The framework's registration of a link-axle kind under its name with its operations.
int registerKind(const char *name, void *(*create)(struct tInfos *, tSuspKnC_CfgIF *, const char *, const char *),
                 int (*calc)(void *, tSuspKnCIF *, tSuspKnCIF *, double), void (*del)(void *),
                 void (*anim)(void *, int, int));

// The instance behind the framework's model pointer.
inline LinkAxle *axleOf(void *model)
{
    return static_cast<LinkAxle *>(model);
}

} // namespace vq::linkaxle

extern "C" {
// The framework's operations of every link-axle kind.
int LinkAxle_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);
void LinkAxle_Delete(void *model);
void LinkAxle_CreateAnimMsg(void *model, int, int);
}

// A kind's equations in its class, through the kind's C entry points (Susp_<Kind>_...) on its record
// rec: the sets made with the pointer tables (fill: the kind's fillPtrTables), the chosen set's
// kinematics and dynamics (LEIF with the frame's weight dano) and the LEIF set's Jacobian.
#define VQ_LINKAXLE_EQUATIONS(Kind, rec, fill)                \
    int makeEquations() override                              \
    {                                                         \
        if (Susp_##Kind##_Eq_New(&rec, ax.UseLEIF) < 0)       \
            return -1;                                        \
        fill(&rec, ax.UseLEIF);                               \
        return 0;                                             \
    }                                                         \
    void kinematics() override                                \
    {                                                         \
        if (ax.UseLEIF)                                       \
            Susp_##Kind##_LEIF_MS_Kin_Calc(&rec);             \
        else                                                  \
            Susp_##Kind##_MV_Kin_Calc(&rec);                  \
    }                                                         \
    void dynamics(double h) override                          \
    {                                                         \
        if (ax.UseLEIF)                                       \
            Susp_##Kind##_LEIF_MS_Dyn_Calc(&rec, h, ax.dano); \
        else                                                  \
            Susp_##Kind##_MV_Dyn_Calc(&rec);                  \
    }                                                         \
    void jacobian() override                                  \
    {                                                         \
        Susp_##Kind##_LEIF_MS_Jacobi_Calc(&rec);              \
    }

// A kind's operations under its names, as the framework reaches them through its registration:
// <Kind>_New, <Kind>_Calc, <Kind>_Delete, <Kind>_CreateAnimMsg and KnC_Register_<Kind>; declared
// by VQ_LINKAXLE_DECLARE, defined on the kind's class by VQ_LINKAXLE_DEFINE.
#define VQ_LINKAXLE_DECLARE(Kind)                                                                       \
    extern "C" {                                                                                        \
    void *Kind##_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *kindKey, const char *prefix); \
    int Kind##_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt);                          \
    void Kind##_Delete(void *model);                                                                    \
    void Kind##_CreateAnimMsg(void *model, int, int);                                                   \
    int KnC_Register_##Kind(void);                                                                      \
    }

#define VQ_LINKAXLE_DEFINE(Kind, Class)                                                                         \
    extern "C" {                                                                                                \
    void *Kind##_New(struct tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *)                       \
    {                                                                                                           \
        return vq::linkaxle::LinkAxle::create(std::make_unique<Class>(), inf, cfg);                             \
    }                                                                                                           \
    int Kind##_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)                                   \
    {                                                                                                           \
        return LinkAxle_Calc(model, own, opp, dt);                                                              \
    }                                                                                                           \
    void Kind##_Delete(void *model)                                                                             \
    {                                                                                                           \
        LinkAxle_Delete(model);                                                                                 \
    }                                                                                                           \
    void Kind##_CreateAnimMsg(void *model, int a, int b)                                                        \
    {                                                                                                           \
        LinkAxle_CreateAnimMsg(model, a, b);                                                                    \
    }                                                                                                           \
    int KnC_Register_##Kind(void)                                                                               \
    {                                                                                                           \
        return vq::linkaxle::registerKind(#Kind, Kind##_New, Kind##_Calc, Kind##_Delete, Kind##_CreateAnimMsg); \
    }                                                                                                           \
    }
