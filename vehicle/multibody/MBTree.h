// MBTree.h — the general form of the multibody evaluator, the core that body variants, trailer
// bodies and multibody axles are built on. A variant is data: a table of frames, masses and loads
// that a small builder fills; one generic pass turns it into Kane's equations A * qpp = B, writes the
// cells its store rule names and solves them. Nothing is generated per variant.
//
// The design, in one place:
// - Table (Model): frames in topological order (parent before child; parent Ground means the fixed
//   reference, several frames may hang on it), each with one joint of a closed set of kinds:
//     General     0, 1 (fixed axis) or 3 translations along the parent's axes at a joint point J,
//                 then 0..3 elementary rotations in a given sequence, and a child offset c: the
//                 origin lies at J + t - R c. The free body is General on Ground with three
//                 translations and the rotations z, y, x; a flexible body's joint is x, y at J with
//                 c = J; a mounted body three translations and x, y at its joint point.
//     Carrier     one coordinate; the suspension supplies pose, partial velocities and the
//                 remaining accelerations.
//     Fixed       no coordinate; a constant offset and a constant rotation (toe, camber).
//     Prescribed  no coordinate; offset, rotation, their rates and accelerations from inputs.
//   Each frame lists the rows of its own coordinates (any rows, not necessarily consecutive).
//   Masses carry options: inertia mask, in-A and weighted flags, a weight point apart from the mass
//   point, the weight from the record or from the mass. Loads are forces at points, torques,
//   generalised forces on one row, and force and torque pairs (action on one body, reaction on
//   another, the reaction dropped on Ground); their axes are a frame's, optionally turned by a
//   constant rotation. Named points fixed to frames give positions, velocities and accelerations
//   to force elements and joints outside the equations. Springs (bushings) between two points
//   name what the implicit integrators linearise: their exact Jacobian comes from one Dual pass per
//   coordinate, their coordinates join the pattern of A.
// - Binding: the table's pointers into the owner's record (coordinates, inputs, frame outputs, A and
//   B with their stride). A table is made per instance; its builder runs once, so records must keep
//   their addresses.
// - finalize(): checks the table (capacities, parents before children, every row used exactly once,
//   n <= stride, required pointers, the solver order a permutation) and derives the index arrays:
//   the parent coordinate of each row, the pattern of A from the tree, the cells the store rule
//   writes, and the factor's fill for the solver order. A table past a capacity fails there with
//   its name, the table that overflowed and the capacity; nothing is dropped.
// - Work: per-instance frame states (templated on the scalar: double per step, Dual for exact
//   derivatives at creation and in tests), the dense assembly scratch, the factor, and the error
//   state. Nothing is allocated per step.
// - Store rules: LeadingLower writes the lower triangle of the leading n x n block, zeros included;
//   PatternOnly writes the pattern's cells. No other cell of the record is touched.
// - Implicit form: A - h (h Jq + Jp) on the pattern's cells and B + h Jq qp, with the springs'
//   Jacobians kept by the owner (computed once, at rest).
// - Solvers: LDL^T in a given order over the fill pattern (structural zeros skipped, so a zero
//   pivot spreads only into what depends on it), Crout LU in a given order with the fill from the
//   pattern (optionally without the last reciprocal: that step divides by its pivot), and a dense
//   LDL^T in natural order where the pattern fills anyway (the cars). None pivots or clamps; a
//   non-finite acceleration is reported once per instance and the step reports failure.
// - Shorter ways: frames of known shapes (a free root, carriers, bodies riding on their parent,
//   joints of fixed counts and axes), the mass sums kept while the records read the same, idle
//   loads skipped, A formed in the record, kernels of fixed sizes; each gives the general way's
//   results bit for bit (an exact zero may take the other sign), and Model::generalOnly turns them
//   all off, for the tests that hold each table against its general twin.
// The stages live apart: MBTreeBuild.cpp (builders, finalize), MBTreeKinematics.cpp (the forward
// pass), MBTreeDynamics.cpp (the backward pass, the store, the accelerations), MBTreeSolve.cpp
// (the solvers, the print), MBTreeJacobian.cpp (the springs' Jacobian); MBTreePriv.h holds what
// they share, MBTreeSSE2.h every SSE2 block.
#pragma once

#include "Bdy.h"

#include <cmath>

namespace vq::mbt {

constexpr int MaxCoords = 48;
constexpr int MaxFrames = 24;
constexpr int MaxOwn = 6; // coordinates of one joint
constexpr int MaxMasses = 48;
constexpr int MaxLoads = 160;
constexpr int MaxZeros = 32;
constexpr int MaxPoints = 64;
constexpr int MaxSprings = 24;
// Factor cells' product lists: at most j entries for cell (k, j) of a full factor.
constexpr int MaxDots = (MaxCoords + 1) * MaxCoords * (MaxCoords - 1) / 6;
constexpr int Ground = -1; // the fixed reference: a root's parent and the axes of Fr0
constexpr double Gravity = 9.806;

// Rz(yaw) Ry(pitch) Rx(roll) written out, from the cosines and sines of yaw, pitch and roll.
template <class T> inline void yawPitchRollAxes(T cp, T sp, T ct, T st, T cf, T sf, T R[3][3])
{
    R[0][0] = cp * ct;
    R[0][1] = cp * st * sf - sp * cf;
    R[0][2] = cp * st * cf + sp * sf;
    R[1][0] = sp * ct;
    R[1][1] = sp * st * sf + cp * cf;
    R[1][2] = sp * st * cf - cp * sf;
    R[2][0] = -st;
    R[2][1] = ct * sf;
    R[2][2] = ct * cf;
}

// A value and one derivative (forward mode), for exact derivatives of the kinematics.
struct Dual {
    double v = 0, d = 0;
    Dual() = default;
    Dual(double value, double deriv = 0) : v(value), d(deriv) {}
};
inline Dual operator+(Dual a, Dual b)
{
    return {a.v + b.v, a.d + b.d};
}
inline Dual operator-(Dual a, Dual b)
{
    return {a.v - b.v, a.d - b.d};
}
inline Dual operator-(Dual a)
{
    return {-a.v, -a.d};
}
inline Dual operator*(Dual a, Dual b)
{
    return {a.v * b.v, a.d * b.v + a.v * b.d};
}
inline Dual operator/(Dual a, Dual b)
{
    return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)};
}
inline Dual &operator+=(Dual &a, Dual b)
{
    return a = a + b;
}
inline Dual &operator-=(Dual &a, Dual b)
{
    return a = a - b;
}
inline Dual sin(Dual a)
{
    return {std::sin(a.v), std::cos(a.v) * a.d};
}
inline Dual cos(Dual a)
{
    return {std::cos(a.v), -std::sin(a.v) * a.d};
}
inline Dual sqrt(Dual a)
{
    const double s = std::sqrt(a.v);
    return {s, a.d / (2 * s)};
}
inline bool operator<(Dual a, Dual b)
{
    return a.v < b.v;
}

struct Coord {
    double *q = nullptr, *qp = nullptr, *qpp = nullptr;
};

// Frame record fields written (any may be null): kinematics t_0, v_0, omega_0, Tr2Fr0; dynamics
// a_0, alpha_0.
struct FrameOut {
    double *t_0 = nullptr, *v_0 = nullptr, *a_0 = nullptr, *omega_0 = nullptr, *alpha_0 = nullptr;
    double (*Tr2Fr0)[3] = nullptr;
};

enum class JointKind { General, Carrier, Fixed, Prescribed };

// A wheel carrier's joint, all in the parent's axes; origin = design + disp.
struct CarrierIn {
    const double *design = nullptr, *disp = nullptr;
    const double (*R)[3] = nullptr;
    const double *trnDir = nullptr, *rotDir = nullptr; // partial velocity and angular velocity of q0
    const double *trnAcc = nullptr, *rotAcc = nullptr; // remaining accelerations (null: 0)
};

// A prescribed motion relative to the parent, parent axes; null reads 0 (R: identity).
struct PrescribedIn {
    const double *s = nullptr;
    const double (*R)[3] = nullptr;
    const double *v = nullptr, *w = nullptr, *a = nullptr, *alpha = nullptr;
};

struct FrameDef {
    JointKind kind = JointKind::Fixed;
    int parent = Ground;
    int nOwn = 0;
    int coord[MaxOwn] = {};          // rows of the own coordinates: translations, then rotations
    int nTrans = 0;                  // General: 0, 1 or 3
    double transAxis[3] = {1, 0, 0}; // General with one translation: its unit axis
    int nRot = 0;
    int rotAxis[3] = {};                 // 0 x, 1 y, 2 z, applied in this order
    const double *jointPos = nullptr;    // General, Fixed: J in the parent (null: its origin)
    const double *childOffset = nullptr; // General: c (null: none)
    const double (*fixedR)[3] = nullptr; // Fixed: constant rotation (null: identity)
    CarrierIn carrier;
    PrescribedIn pres;
    FrameOut out;
};

// IyyOnly: I_yy and no mass (a bar half turning about its own centre of mass).
enum class Inertia { Full, Diagonal, DiagonalNoIyy, HalfIyy, IyyOnly };
enum MassFlag { MassInA = 1, MassWeighted = 2, MassWeightOfMass = 4 };

struct MassDef {
    int frame = 0;
    const tBdy *body = nullptr;
    const double *pos = nullptr;       // centre of mass in frame axes from its origin (null: origin)
    const double *weightPos = nullptr; // where the weight acts (null: the origin)
    Inertia inertia = Inertia::Full;
    int flags = MassInA | MassWeighted;
};

enum class LoadKind { Force, Torque, GenForce, ForcePair, TorquePair };

// Force at a point of frame, torque on frame, generalised force on row coord, or a pair: the action
// on frame (at point), the reaction on react (at reactPoint), dropped when react is Ground.
struct LoadDef {
    LoadKind kind = LoadKind::Force;
    int frame = 0;
    const double *point = nullptr;
    int react = Ground;
    const double *reactPoint = nullptr;
    int axes = Ground;                                   // frame whose axes the components are in, or Ground (Fr0)
    const double (*axesRot)[3] = nullptr;                // the axes frame turned by this constant rotation
    const double *comp[3] = {nullptr, nullptr, nullptr}; // null reads 0
    const double *vec = nullptr;                         // the three components side by side: read from here
    double sign = 1;
    int coord = 0;
};

// A named point fixed to a frame (a force element's end, a joint): its position and velocity in the
// fixed reference's axes are written by the kinematics, its acceleration by the dynamics; any
// output may be null. The name is unique in the table and finds the point again (findPoint).
struct PointDef {
    const char *name = nullptr;
    int frame = 0;
    const double *offset = nullptr; // from the frame's origin, frame axes (null: the origin)
    double *pos = nullptr, *vel = nullptr, *acc = nullptr;
};

// A translational spring and damper between a point on frame1 and one on frame2 (a bushing; on
// Ground a point is fixed at its vector, Fr0 axes): its axes are frame1's turned by axesRot (null: frame1's own), its
// stiffness c and damping k per axis are read at each Jacobian (a characteristic's slope).
struct SpringDef {
    int frame1 = Ground;
    const double *point1 = nullptr; // from frame1's origin in its axes (null: the origin)
    int frame2 = Ground;
    const double *point2 = nullptr;
    const double (*axesRot)[3] = nullptr;
    const double *c[3] = {nullptr, nullptr, nullptr}; // null reads 0
    const double *k[3] = {nullptr, nullptr, nullptr};
    // A rotational spring-damper about the same axes between the two frames (null reads 0), on
    // while *rotOn is nonzero.
    const int *rotOn = nullptr;
    const double *cT[3] = {nullptr, nullptr, nullptr};
    const double *kT[3] = {nullptr, nullptr, nullptr};
};

enum class Store { LeadingLower, PatternOnly };
// LDLt and CroutLU follow the order and the fill pattern; DenseLDLt is the plain kernel in natural
// order, for the cars, whose root couples with everything so that the factor fills completely.
enum class Solver { LDLt, CroutLU, DenseLDLt };

// The table of one instance: topology, its binding and the arrays finalize() derives.
struct Model {
    const char *name = "";        // the variant, in messages
    const char *heading = "car:"; // the log's heading
    int n = 0, nFrames = 0, nMasses = 0, nLoads = 0, nZeros = 0, nPoints = 0, nSprings = 0;
    Coord coord[MaxCoords];
    FrameDef frame[MaxFrames];
    MassDef mass[MaxMasses];
    LoadDef load[MaxLoads];
    int zero[MaxZeros][2] = {}; // cells zero by geometry, not by the tree: forced to 0
    PointDef point[MaxPoints];
    SpringDef spring[MaxSprings];
    double *A = nullptr, *B = nullptr;
    int stride = 0;
    Store store = Store::LeadingLower;
    Solver solver = Solver::LDLt;
    // The last step forms no reciprocal: its substitution divides by the pivot (CroutLU, LDLt).
    bool divideLastPivot = false;
    int order[MaxCoords] = {}; // elimination order (set by finalize to natural when unset)
    bool orderSet = false;
    // Build status: the first overflow or fault, kept for finalize().
    char error[160] = {};
    // Derived by finalize().
    bool final = false;
    int coordFrame[MaxCoords] = {};  // the frame a row belongs to
    int coordParent[MaxCoords] = {}; // nearest coordinate above on the path, -1 none
    // The dense kernel's folded rows: rows foldFirst..n-1 are each the only coordinate of a frame
    // that carries no coordinates below it and couple with no later row, so each is eliminated into
    // the leading block alone (a rank-one update, no fill) before that block is factorised;
    // foldEnd[k] is row k's last column there. foldFirst == n: none. foldWhole: every folded row
    // holds the whole leading block of six rows (the car's body), which is then solved at its size.
    int foldFirst = 0;
    int foldEnd[MaxCoords] = {};
    bool foldWhole = false;
    // Tests: finalize() derives no shorter way and the passes take the general way everywhere (the
    // frames' shapes, the joints' fixed shapes, the mass sums kept from step to step, the idle loads
    // and centred composites skipped, the assembly in the record, the fixed sizes of the dense
    // kernel), which every shorter way promises to reproduce bit for bit.
    bool generalOnly = false;
    // Frames that the passes take a shorter way (FrameShape); the results are those of the general
    // way, bit for bit.
    unsigned char shape[MaxFrames] = {};
    // A general joint's fixed shape (its counts, axes and offset; JointShape), whose relative
    // motion is written with those as constants: the general way's sums, bit for bit. 0 none.
    unsigned char jointShape[MaxFrames] = {};
    // Frames without coordinates, masses, loads and frames of their own (a rigid body's part B, a
    // body riding at its joint): nothing to carry into their parents.
    bool bare[MaxFrames] = {};
    int lastRow[MaxFrames] = {};                    // a frame's largest own row, -1 none
    bool reversed[MaxFrames] = {};                  // the own partials summed last first (yaw, pitch, roll)
    unsigned char lowerOwn[MaxFrames][MaxOwn] = {}; // per own row: its own columns at or left of it
    // The cells among a frame's own rows formed from the motion of the later row, as a free root's
    // rows form them (its turns lie on its rows last first); else from the later own coordinate's.
    bool ownCellsByRow[MaxFrames] = {};
    // A free root's own rows: 1 consecutive as x, y, z, roll, pitch, yaw from its first (the car's
    // and the trailers' bodies), 0 any other.
    unsigned char freeRootLayout[MaxFrames] = {};
    // The kinematics read the coordinates and rates in the owner's records, else from a copy (a
    // table with springs, or whose joints read them often).
    bool coordsInPlace = false;
    // The dense kernel with the leading lower store assembles A in the record itself; these cells
    // of its lower triangle are zero by the tree and are written as zeros before the rows.
    bool inPlace = false;
    int nClear = 0;
    short clearCell[MaxCoords * (MaxCoords + 1) / 2] = {}; // offsets into A
    int nZeroCells = 0;                                    // the forced zeros that such a step writes, offsets into A
    short zeroCell[MaxZeros] = {};
    int massStart[MaxFrames + 1] = {}, massList[MaxMasses] = {}; // each frame's masses, in order
    // Lower cells of A: PatternTree from the tree, PatternSpring from the springs' coordinates.
    unsigned char pattern[MaxCoords][MaxCoords] = {};
    int nCells = 0;
    short cell[MaxCoords * (MaxCoords + 1) / 2][2] = {};             // cells the store writes, row by row
    int cellRow[MaxCoords + 1] = {};                                 // the first of each row's cells
    unsigned char cellPattern[MaxCoords * (MaxCoords + 1) / 2] = {}; // each cell's pattern
    int pos[MaxCoords] = {};                                         // position of each row in the order
    unsigned char fill[MaxCoords][MaxCoords] = {};                   // factor pattern, in order positions (lower)
    int rowStart[MaxCoords + 1] = {}, colStart[MaxCoords + 1] = {}, upStart[MaxCoords + 1] = {};
    short rowCols[MaxCoords * MaxCoords] = {}; // per order position: its factor columns, ascending
    short colRows[MaxCoords * MaxCoords] = {}; // per position: the later rows with it in the factor
    short upCols[MaxCoords * MaxCoords] = {};  // LU: per position, the columns of U's row
    // Per factor cell (k, j) (its index into rowCols): the columns l < j that rows k and j share,
    // ascending, the only products of the cell's sum that are not structural zeros.
    int dotStart[MaxCoords * MaxCoords + 1] = {};
    short dotCols[MaxDots] = {};
    int colCell[MaxCoords * MaxCoords] = {}; // per colRows entry (i, k): its index into rowCols
    // The factorisation as a tape in the kernel's order. Crout LU: per pivot k its diagonal step,
    // L's column, then U's row (luUp[k] the first of those); a step's cell and the cell of A it
    // starts from are offsets (row stride MaxCoords), the latter also as the cell of A's lower
    // triangle (for a symmetric A stored there); its products, pairs of factor offsets, run to
    // prodEnd. LDL^T: per pivot its diagonal step, then L's row, each step's src its column j and
    // its products pairs of L(j, l)'s offset and l, for L(j, l) v(l), v the row's cells before
    // their scaling.
    struct LuStep {
        short dst, src, srcLower;
        int prodEnd;
    };
    int luStart[MaxCoords + 1] = {}, luUp[MaxCoords] = {};
    LuStep luStep[MaxCoords * MaxCoords] = {};
    short luProd[2 * MaxDots + MaxCoords * MaxCoords][2] = {};
    // The substitutions: per rowCols (upCols, the LU's) entry its factor cell's offset and its column.
    short luRow[MaxCoords * MaxCoords][2] = {}, luUpRow[MaxCoords * MaxCoords][2] = {};
    bool anyAcc = false; // some frame or point gives its acceleration
    // The cells a general frame's rows write, in the order they write them, as offsets at row stride
    // MaxCoords (the frame's from rowTapeStart[frame]).
    int rowTapeStart[MaxFrames + 1] = {};
    short rowTape[MaxCoords * (MaxCoords + 1) / 2] = {};
};

enum { PatternTree = 1, PatternSpring = 2 };

// FreeRoot: on Ground, three translations and yaw, pitch, roll at the origin (a car's body).
// OnFreeRoot: a carrier hung on a free root with its row after every row of the root (a wheel).
// Carrier: any other carrier on a frame. Riding: fixed to its parent at its origin, unturned;
// RidingEmpty: such a frame without masses, loads and frames of its own (a rigid body's part B).
enum FrameShape { ShapeGeneral = 0, ShapeFreeRoot, ShapeOnFreeRoot, ShapeCarrier, ShapeRiding, ShapeRidingEmpty };

// The implicit step's terms: h = c dt and the springs' Jacobians (lower cells, row stride).
struct Implicit {
    double h = 0;
    const double *Jq = nullptr, *Jp = nullptr;
    int stride = 0;
};

template <class T> struct FrameStateT {
    T R[3][3];                     // axes to Fr0
    T o[3], v[3], w[3];            // origin, its velocity, angular velocity (Fr0)
    T ao[3], alo[3];               // accelerations with every qpp = 0
    T r[3];                        // origin from the parent's origin (Fr0)
    T Vo[MaxOwn][3], W[MaxOwn][3]; // partial velocities of the own coordinates
};
using FrameState = FrameStateT<double>;

// A frame's own mass records summed in its axes.
struct OwnMass {
    double M, W;        // mass, weight
    double S[3], WS[3]; // first moments of mass and of weight
    double J[3][3];     // inertia about the frame origin
    bool any;           // a record in A or weighted: else the frame has no mass
    bool atOrigin;      // S and WS zero (of either sign)
    bool principal;     // J's cells off the diagonal zero (of either sign)
};

// Every frame's own sums and, per mass record, the values they were formed from: the sums stand
// from step to step while the records read the same bits (which records sit on which frame is
// the table's, fixed once built).
constexpr int MassKeyLen = 18; // mass, weight, inertia, centre, weight point (0: none), pad
struct MassSums {
    const Model *model = nullptr;
    int nMasses = -1, nFrames = -1;
    alignas(16) double key[MaxMasses][MassKeyLen];
    OwnMass own[MaxFrames];
};

struct Work {
    FrameState f[MaxFrames];
    MassSums masses;
    double q[MaxCoords], qp[MaxCoords]; // copied by the kinematics unless read in place
    double qpp[MaxCoords];
    double a[MaxCoords * MaxCoords]; // assembled A (lower, row stride MaxCoords)
    double b[MaxCoords];
    double fac[MaxCoords * MaxCoords]; // factor in order positions
    double d[MaxCoords], inv[MaxCoords];
    bool reported = false; // a non-finite result was reported
    // The dynamics form B alone, with no A and no accelerations: what a static solution reads of
    // the equations' balance at rest.
    bool rhsOnly = false;
    const Model *clearedFor = nullptr; // the table the scratch was cleared for
    double *rows = nullptr;            // where the present step assembles A (a, or the record's A)
    int rowStride = MaxCoords;
    double *rhs = nullptr;              // and B (b, or the record's B)
    const Implicit *implicit = nullptr; // set while dynamics() forms the implicit step
};

// Builders: each checks its capacity and records the first overflow in m.error.
int addFrame(Model &m, const FrameDef &f); // its index, or -1
void addCoord(Model &m, int row, const Coord &c);
void addMass(Model &m, const MassDef &d);
void addMass(Model &m, int frame, const tBdy *body, const double *pos); // in A and weighted at pos
void addLoad(Model &m, const LoadDef &l);
void addZero(Model &m, int row, int col);
void setOrder(Model &m, const int *order, int n);
int addPoint(Model &m, const PointDef &p); // its index, or -1
void addSpring(Model &m, const SpringDef &s);
int findPoint(const Model &m, const char *name); // the index of the named point, or -1
// Loads whose three components lie apart (null reads 0), or in one vector.
LoadDef forceOf(int frame, const double *point, int axes, const double *x, const double *y, const double *z);
LoadDef forceAt(int frame, const double *point, int axes, const double *vec, double sign = 1);
LoadDef torqueOf(int frame, int axes, const double *x, const double *y, const double *z);
LoadDef torqueOn(int frame, int axes, const double *vec, double sign = 1);
LoadDef genForce(int row, const double *value, double sign = 1);
// The same as pairs: the action on frame, the reaction on react (at reactPoint).
LoadDef forcePair(int frame, const double *point, int react, const double *reactPoint, int axes,
                  const double *const comp[3], double sign = 1);
LoadDef torquePair(int frame, int react, int axes, const double *const comp[3], double sign = 1);

// Checks the table and derives its index arrays; 0, or -1 after one log line naming the table.
int finalize(Model &m);
// Tests: called with every table finalize() has finished (null: none), so that a test reaches the
// tables the program's modules build.
extern void (*tableFinalized)(Model &m);

// Positions, orientations and velocities of every frame into w and the frame outputs; positions and
// velocities of the named points.
void kinematics(const Model &m, Work &w);
// The same on any scalar from given coordinates and rates, without outputs (tests, derivatives).
template <class T> void framePass(const Model &m, const T *q, const T *qp, FrameStateT<T> *fs);
// Orientation of frame 0 (a root) from its angles alone, into its Tr2Fr0.
void rootOrientation(const Model &m);
// A and B assembled, stored by the store rule, solved; accelerations of every coordinate, frame and
// named point. With the workspace's rhsOnly, B alone is formed and stored.
// 0, or -1 when an acceleration is not finite (reported once per instance).
int dynamics(const Model &m, Work &w);
// dynamics() of the linear-implicit step: on the pattern's cells A - h (h Jq + Jp), and B + h Jq qp
// (Jq read mirrored above its diagonal).
int dynamics(const Model &m, Work &w, const Implicit &imp);
// The exact Jacobians of the springs' generalised forces at the present coordinates and rates, the
// levers held: Jq(i, j) = sum J_i . T d f/d q_j with f = -(C T^T D + K T^T V) in the spring's axes T,
// D and V the relative position and velocity of its points; Jp(i, j) = -sum J_i^T T K T^T J_j.
// Only the pattern's cells on and below the diagonal are written (row stride).
void springJacobian(const Model &m, double *Jq, double *Jp, int stride);

// "<heading> A * qpp = B:  <title>" and one line per row, through the log's information channel;
// the result of the last line's Log.
int logAnB(const Model &m, const char *title);

// The factorisation and solution of finalize()'s solver on a lower-triangle matrix a (row stride
// MaxCoords, rows in coordinate order); b becomes the solution. Exposed for tests.
void solve(const Model &m, Work &w, const double *a, double *b);

} // namespace vq::mbt
