// VehiclePriv.h — what the vehicle shell's modules share among themselves: the road services of
// the shell (tire road handles, the start point of a reconfigured run), the parameter set of a
// component with its ownership, and the byte layouts of the vehicle messages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ModelManager.h"
#include "Vehicle.h"
#include "VhclHelpers.h"

struct tInfos;
struct tRoadEval;

namespace vq::vehicle {

// ---- road ---------------------------------------------------------------------------------------
// An evaluation handle on the environment's road (bump mask, output mask, name); null only when
// memory runs out.
tRoadEval *newRoadEval(int bumpMask, int outMask, const char *name);
void deleteRoadEval(tRoadEval *eval);

// Where a reconfigured vehicle starts on the road: 1 found (point, route coordinate s and the
// direction there filled), 0 not found, -1 failure (logged with the message prefix).
int reconfigStartOnRoad(const char *msgPrefix, const double pos[3], int routeId, double point[3], double *s,
                        double dir[3]);

// ---- kind descriptors ----------------------------------------------------------------------------
// Copies a kind's versions and its eight leading operations into a module's record, whose New,
// Calc, Delete and DeclQuants carry the class's signatures and Op5 to Op8 stay untyped.
template <class Record> void takeOperations(Record &r, const tModelDescr &d)
{
    r.VersionId = d.VersionId;
    r.CompatVersionId = d.CompatVersionId;
    r.New = reinterpret_cast<decltype(r.New)>(d.Slot[0]);
    r.Calc = reinterpret_cast<decltype(r.Calc)>(d.Slot[1]);
    r.Delete = reinterpret_cast<decltype(r.Delete)>(d.Slot[2]);
    r.DeclQuants = reinterpret_cast<decltype(r.DeclQuants)>(d.Slot[3]);
    r.Op5 = d.Slot[4];
    r.Op6 = d.Slot[5];
    r.Op7 = d.Slot[6];
    r.Op8 = d.Slot[7];
}

// ---- component parameter sets ---------------------------------------------------------------
// The parameter set of a component: the vehicle's own set or a separate file that its
// "<prefix>.FName" names (then owned here until handed to a parameter-file id or freed).
struct ComponentParams {
    tInfos *inf = nullptr;
    bool separate = false;
};
// False when the set cannot be had (logged by the core).
bool getComponentParams(tInfos *vehicleInf, const char *prefix, ComponentParams &out);
// Binds the set to a parameter-file id (-1: none).
void bindComponentParams(const ComponentParams &params, int fileId);
// Releases a separate set: marked for deletion when bound to an id, else freed.
void releaseComponentParams(ComponentParams &params, int fileId);

// ---- tires --------------------------------------------------------------------------------------
// Parameter-file id of a tire number (car 0..7, trailer 10..15, second trailer 20..25), else -1.
int tireParamFileId(int tireNo);

// ---- messages -----------------------------------------------------------------------------------
std::vector<uint8_t> vhclGeometryMsg(const tVhclCfg &cfg, int nWheels);
std::vector<uint8_t> tireGeometryMsg(const tVhclCfg &cfg, int nWheels);
std::vector<uint8_t> instrumentMsg(const tVhclCfg &cfg, int kind, double engineRpmMax, double speedKmhMax);

} // namespace vq::vehicle
