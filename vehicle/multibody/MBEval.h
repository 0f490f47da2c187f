// MBEval.h — one evaluator for the equations of motion of every car body variant. A variant is a
// table: a tree of moving frames (the free body frame with z-y-x angle rates, wheel carriers moved
// by their suspension joint, mounted bodies with translations and two rotations, frames fixed to a
// parent), the mass records on them and the loads acting on them. From the table and the current
// coordinates the evaluator forms Kane's equations A * qpp = B, stores the lower triangle of A and
// B, solves them by a pivot-free L D L^T factorisation and writes the accelerations of every
// coordinate and frame. Fixed-size storage: nothing is allocated per step.
#pragma once

#include "Bdy.h"

namespace vq::mb {

constexpr int MaxCoords = 26;      // largest variant (the four-axle flexible car with cab and platform)
constexpr int MaxFrames = 16;
constexpr int MaxOwn = 6;          // coordinates of one frame's own joint
constexpr int MaxMasses = 32;
constexpr int MaxLoads = 96;
constexpr int MaxZeros = 8;
constexpr int Fr0 = -1;            // axes index of the inertial frame

// Where a coordinate's value, velocity and acceleration live.
struct Coord {
    double *q = nullptr;
    double *qp = nullptr;
    double *qpp = nullptr;
};

// Frame record fields the evaluator writes (any may be null): kinematics writes position,
// velocity, angular velocity and orientation; dynamics the two accelerations.
struct FrameOut {
    double *t_0 = nullptr;
    double *v_0 = nullptr;
    double *a_0 = nullptr;
    double *omega_0 = nullptr;
    double *alpha_0 = nullptr;
    double (*Tr2Fr0)[3] = nullptr;
};

enum class Joint {
    Free,      // root: translations x, y, z in Fr0 and roll, pitch, yaw (Rz Ry Rx) with angle rates
    Carrier,   // one coordinate q0; the suspension supplies pose, partial velocities and remaining accelerations
    Mount,     // translations along the parent axes (none or three) from a joint point, then rx, ry (Rx Ry)
    Fixed      // no coordinate: moves with its parent
};

// Inputs of a wheel carrier's joint, all in the parent frame's axes.
struct CarrierIn {
    const double *design = nullptr;       // carrier origin at design
    const double *disp = nullptr;         // its displacement; origin = design + disp
    const double (*R)[3] = nullptr;       // carrier axes against the parent
    const double *trnDir = nullptr;       // d origin / d q0
    const double *rotDir = nullptr;       // angular velocity per unit q0p
    const double *trnAcc = nullptr;       // remaining acceleration at q0pp = 0
    const double *rotAcc = nullptr;       // remaining angular acceleration at q0pp = 0
};

struct FrameDef {
    Joint joint = Joint::Fixed;
    int parent = -1;                      // earlier frame of the table; -1 only for the free root
    int coord0 = 0;                       // row of the first own coordinate
    CarrierIn carrier;
    const double *jointPos = nullptr;     // Mount, Fixed: origin in the parent (null: the parent's origin)
    int nTrans = 0;                       // Mount: 0 or 3
    FrameOut out;
};

// A rigid mass record on a frame; inertia in the frame's axes about its centre of mass.
struct MassDef {
    int frame = 0;
    const tBdy *body = nullptr;
    const double *pos = nullptr;          // centre of mass in frame axes from the frame origin; null: the origin
};

enum class LoadKind { Force, Torque, GenForce };

// A force at a point, a torque on a frame, or a generalised force on one coordinate. Components
// are read through pointers (null reads 0), so scattered element forces make one vector.
struct LoadDef {
    LoadKind kind = LoadKind::Force;
    int frame = 0;                        // the frame acted on
    const double *point = nullptr;        // Force: in frame axes from its origin; null: the origin
    int axes = Fr0;                       // frame whose axes the vector is in, or Fr0
    const double *comp[3] = {nullptr, nullptr, nullptr};
    const double *vec = nullptr;          // the three components side by side (forceAt, torqueOn): read
                                          // from here; null: through comp
    double sign = 1;
    int coord = 0;                        // GenForce: its row (the value is comp[0])
};

struct Model {
    int n = 0;                            // coordinates
    int nFrames = 0, nMasses = 0, nLoads = 0;
    Coord coord[MaxCoords];
    FrameDef frame[MaxFrames];            // parents before children; frame 0 the free root
    MassDef mass[MaxMasses];
    LoadDef load[MaxLoads];
    double *A = nullptr;                  // lower triangle stored, row stride Stride
    double *B = nullptr;
    int stride = MaxCoords;
    int nZeros = 0;                       // cells of A zero by the model's structure (row >= column),
    int zero[MaxZeros][2];                // written as exact zeros where rounding would leave a trace
};

// Derived motion of one frame, kept from the kinematics for the dynamics of the same step. The
// partial motions of the ancestors' coordinates are reached through the parents.
struct FrameState {
    double R[3][3];                       // axes to Fr0
    double o[3], v[3], w[3];              // origin, its velocity, angular velocity (Fr0)
    double ao[3], alo[3];                 // accelerations with every qpp = 0
    int same;                             // a frame riding on another: that frame's index, else -1
    int parent;                           // -1 for the root
    double r[3];                          // origin from the parent's origin (Fr0)
    int nOwn, coord0;                     // own coordinates: rows coord0 .. coord0 + nOwn - 1
    double Vo[MaxOwn][3];                 // their partial velocities of the origin
    double W[MaxOwn][3];                  // their partial angular velocities
};

// How A's rows are formed and solved, found once per model (its frame tree does not change once
// built).
struct SolvePlan {
    const Model *model = nullptr;         // the model it was found for, with its sizes
    int n = -1, nFrames = -1;
    int carrierFirst = 0;                 // first of the trailing wheel carrier rows, n: none
    bool wholeBody = false;               // every carrier row holds all of the body rows 0..5
    int bodyEnd[MaxCoords];               // per carrier row: its last body column
    int nClear = 0;                       // cells of A's lower triangle that no row writes (zero
    short clear[MaxCoords * (MaxCoords + 1) / 2];   // by the structure), as offsets into A
};

// A frame's own mass records summed in its axes.
struct OwnMass {
    double M, W;                          // mass, weight
    double S[3], WS[3];                   // first moments of mass and of weight
    double J[3][3];                       // inertia about the frame origin
    bool placed;                          // a record off the origin: without one S and WS stay zero
    bool atOrigin;                        // S and WS zero (of either sign)
    bool principal;                       // J's cells off the diagonal zero (of either sign)
};

// Every frame's own sums and the record values they were formed from: they stand from step to step
// while the records read the same bits (the records' frames and addresses are the model's, fixed
// once built).
struct MassSums {
    const Model *model = nullptr;
    int nMasses = -1, nFrames = -1;
    alignas(16) double key[MaxMasses][14];   // per record: mass, weight, inertia, centre (0: none)
    OwnMass own[MaxFrames];
};

struct State {
    FrameState f[MaxFrames];
    double qpp[MaxCoords];
    SolvePlan plan;
    MassSums masses;
};

// Helpers to fill a table.
LoadDef forceAt(int frame, const double *point, int axes, const double *vec, double sign = 1);
LoadDef torqueOn(int frame, int axes, const double *vec, double sign = 1);
LoadDef genForce(int coord, const double *value, double sign = 1);
void addMass(Model &m, int frame, const tBdy *body, const double *pos);
void addLoad(Model &m, const LoadDef &load);
void addZero(Model &m, int row, int col);
// Loads whose three components lie apart (force elements); a null component reads 0.
LoadDef forceOf(int frame, const double *point, int axes, const double *x, const double *y, const double *z);
LoadDef torqueOf(int frame, int axes, const double *x, const double *y, const double *z);
// A joint's force elements between a frame and its parent: the action on the frame at its origin
// and the reaction (given apart, normally its negative) on the parent at the joint point.
void addJointForce(Model &m, int frame, const double *jointPos, int axes, const double *const action[3],
                   const double *const reaction[3]);
// The same for torques, on the frame and on its parent.
void addJointTorque(Model &m, int frame, int axes, const double *const action[3], const double *const reaction[3]);

// Positions, orientations and velocities of every frame; keeps what the dynamics needs.
void kinematics(const Model &m, State &s);
// Fr0 orientation of the root from its angles alone.
void rootOrientation(const Model &m);
// A and B, their solution into every coordinate's acceleration, the frames' accelerations.
void dynamics(const Model &m, State &s);
// "car: A * qpp = B:  <title>" and one line per row, through the log's information channel.
void logAnB(const Model &m, const char *title);

// Solves the symmetric system whose lower triangle is given (row stride), without pivoting; a and
// b are overwritten (factor and solution).
void solveLDLt(int n, double *a, int stride, double *b);

} // namespace vq::mb
