// SteeringPriv.h — what the steering frame and its kinds share and nobody else sees: the vehicle
// values the steering reads and writes (one place, so the car model's records are met once), the
// ratio characteristics with their own error count, and small helpers of the kinds' New.
#pragma once

#include "Steering.h"

#include "LinMap.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "VhclModel.h"

#include <string>

struct tInfos;

namespace steer {

// Model-check power-assist switch of the vehicle: 0 steering held, 1 assist off, 2 assist on.
enum { kMC_Held = 0, kMC_AssistOff = 1, kMC_AssistOn = 2 };

// ---- the vehicle as the steering sees it ----------------------------------------------------------
unsigned simPhase();
bool modelCheckRun();   // the current test run is a model check
int modelCheckAssist(); // kMC_*
bool modelCheckRackLock();
double vehicleSpeed(); // m/s
int wheelCount();
int extraAxles();     // 0 two axles, 1 three, 2 four
double ratioAxleF2(); // second front axle per first, 0 unless four axles
// Force and inertia of a wheel on its steer coordinate; false when the car has no such wheel.
bool wheelRackLoad(int wheel, double &frc, double &inert);
// The steering wheel's state into the vehicle record ("Vhcl.Steer.*").
void publishSteer(const tSteering_IF &IF);
void setSteerByTorque(int flag);
// Default sign from the front kinematics probed at +-10 degrees of wheel angle with the ratio b
// (m/rad): -1 when the front-left wheel turns negatively, else +1.
int probeSign(double b);
// Start angle of the maneuvers, rad.
double startSteerAngle();
// The driver's steering input: mode (0 none, 1 angle, 2 torque) and the vehicle control's values.
unsigned driverSteerBy();
void driverSteer(double &ang, double &angVel, double &angAcc, double &trq);
tInfos *testRunParams();

// ---- ratio characteristics -----------------------------------------------------------------------
// Maps of the rack travel as GetLMRackTrvlFromInf makes them; nErrors counts the errors it logged
// (a zero ratio, a falling angle, an unknown kind) while the maps are still built. 0, or -1 when
// a map is missing.
int rackTravelMaps(tInfos *inf, const char *key, const char *prefix, tLinMap **angle2Q, tLinMap **angle2Ratio,
                   tLinMap **q2Angle, double posSign, int *mode, int &nErrors);

// The ratio of a kind from "Steering.Rack2StWhl": a number, or a table turned into maps.
struct Ratio {
    int Mode = 0; // 0 constant, 1 "Variable", 2 "Mapping"
    tLinMap *Angle2Q = nullptr, *Angle2Ratio = nullptr, *Q2Angle = nullptr;
    void free(); // the maps, null ones accepted
};
// Reads the ratio as GenTorque and Pfeffer do; ratio (rad/m) is the steering-wheel angle per rack
// travel including the sign. false when New must end at once (the table gave no maps); errors
// counts what was logged.
bool readTorqueKindRatio(tInfos *inf, const std::string &prefix, double posSign, Ratio &r, double &ratio, int &errors);

// Errors logged and parameter errors counted since it was made: a New that met any fails, also
// where the getter that logged went on with its default.
class NewErrors {
public:
    NewErrors() : start_(count()) {}
    bool grew() const { return count() != start_; }

private:
    static int count() { return GetInfoErrorCount() + LogGetErrorCount(); }
    int start_;
};

// "Steering <kind>" from the kind string, or null (the parser logged) for a version outside
// lowest..highest (negative: none).
const char *kindString(tInfos *inf, const char *kindKey, int lowest, int highest);

// Registers a steering kind under a name with New, Calc, Delete, DeclQuants (null allowed).
int registerKind(const char *name, int version, int lowest, tSteering_NewFunc newFunc, tSteering_CalcFunc calc,
                 tSteering_DeleteFunc del, tSteering_DeclQuantsFunc declQuants);

constexpr double kDeg = 0.017453292;     // rad per degree, as the parameter files are converted
constexpr double kRad2Deg = 57.29577951; // degree per rad

} // namespace steer
