// DLGenPriv.h — what the generic driveline's files share and nobody else sees: the motion gate,
// the force flag of the oversampling search, the common creation of a generic kind, the parameter
// reader that counts an element's own failures, and the power-flow terms.
#pragma once

#include "../drivetrain/DTPriv.h"
#include "DriveLineGen.h"
#include "PTGeneric.h"

#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <initializer_list>
#include <string>

namespace dl {

// Name of the driveline in its element messages.
inline constexpr const char *kName = "DL Generic";
inline constexpr const char *kKeyPrefix = "PowerTrain.DL";

// The quantity infix of a coupling position ("FDiff", "HangOn", ...), null for others.
const char *couplingInfix(int pos);

// Set while a kind's New searches the oversampling rate: shafts move outside the simulating
// states and the kind leaves the wheels alone.
extern int force;

using pt::powerStep; // off in the steps of a cycle whose power terms nobody reads

// Accelerations apply only while simulating, under the powertrain model check, or when forced.
inline bool moves(int forceFlag)
{
    return forceFlag || Vehicle.PTCheckActive || SimCore.State == SCState_Simulate ||
           SimCore.State == SCState_EndIdleGet;
}

inline std::string key(const char *element, const char *name = nullptr)
{
    std::string k = std::string(kKeyPrefix) + "." + element;
    return name != nullptr ? k + "." + name : k;
}

// The start of every generic kind's New: the kind key names one of the kind's names, the instance
// is cleared, the wheels are taken over (at most four), "PowerTrain.DL.FlexShaft" is read and the
// architecture's degrees of freedom are reset. False after the message; axleMsg selects GenAxle's
// wording of the 2-axle message.
bool beginNew(tInfos *inf, const tPTDriveLine_CfgIF *cfg, const char *kindKey,
              std::initializer_list<const char *> names, bool axleMsg = false);

// The end of every generic kind's New: the oversampling search with the kind's step, the force
// flag set around it. On failure (ok false or a failed search) the couplings are deleted and
// null returned; otherwise the instance.
void *endNew(tInfos *inf, bool ok, tDLGen_CalcFunc calc);

// A cleared exchange record for one axle step with its drive inputs. Cleared field by field: a
// block clear of the whole record costs more than the step's arithmetic.
inline tDLAxleIO axleIO(double trqIn, double inertIn, double trqL = 0, double trqR = 0, double inertL = 0,
                        double inertR = 0)
{
    tDLAxleIO io;
    io.Trq_in = trqIn;
    io.Inert_in = inertIn;
    io.Trq_L = trqL;
    io.Trq_R = trqR;
    io.Inert_L = inertL;
    io.Inert_R = inertR;
    io.TrqExt_L = io.TrqExt_R = io.Ieff_L = io.Ieff_R = 0;
    io.rot_L = io.rotv_L = io.rot_R = io.rotv_R = 0;
    io.rot_in = io.rotv_in = 0;
    io.rot_ShL = io.rotv_ShL = io.rot_ShR = io.rotv_ShR = 0;
    io.Trq_Drive_L = io.Trq_Drive_R = io.rota_L = io.rota_R = io.Trq_Supp = 0;
    io.PwrLoss = io.PwrShaft = io.PwrInert = io.PwrSpring = 0;
    return io;
}

// Registers a flexible half shaft's (or drive shaft's) end; false after the message.
bool addDof(tDLShaft &s);
bool addDofs(tDLAxle &a);

// The wheel records of a step: half-shaft ends of a flexible axle take their wheels' start speeds.
void presetHalfShafts(tDLAxle &a, const double *wheelRotv, int left);
// The drive shaft in front of an axle: the mean speed of its wheels times the axle's ratio.
void presetDriveShaft(tDLShaft &s, const tDLAxle &a, const double *wheelRotv, int left);

// Wheel speeds from the start record into the interface, for wheels 0..3 below nWheels.
void presetWheels(const tDLGeneric &dl, const double *wheelRotv, tPTDriveLine_IF *IF);

// Model check: the header, the kind's lines (body) and the wheel lines; -1 without a design file.
template <class Body> int modelCheck(const tDLGeneric &dl, const char *kind, Body body);

// A free wheel w: its acceleration from drive and net external torque over its effective inertia
// plus an extra inertia J.
inline void freeWheel(tDLGeneric &dl, const tPTDriveLine_IF &IF, const double *E, int w, double J)
{
    dl.Wheel[w].rota = (IF.WheelOut[w].Trq_Drive + E[w]) / (dl.Wheel[w].Ieff + J);
}

// A wheel motor: drive source src acts on wheel w directly; its inertia goes to J[w].
void wheelMotor(tPTDriveLine_IF *IF, int src, int w, double *J);
// Wheel motors (drive sources s0, s0+1) on wheels w0, w0+1 of an undriven axle.
void wheelMotors(tPTDriveLine_IF *IF, int s0, int w0, double *J);

// Ratio from a differential's input to each of its wheels.
inline double wheelRatio(const tDLDiff &d)
{
    return Diff_Eta(&d) * d.i * 0.5;
}

// Power-flow terms of the wheels: sum of Ieff * rota * rotv of wheels 0..3.
double wheelInertPower(const tDLGeneric &dl, const tPTDriveLine_IF &IF);

using pt::powerTerms;
inline void setPower(int term, double value)
{
    if (powerTerms())
        PowerDelta[term] = value;
}
inline void addPower(int term, double value)
{
    if (powerTerms())
        PowerDelta[term] += value;
}
// The three terms every axle step contributes.
inline void addAxlePower(const tDLAxleIO &io)
{
    addPower(PwrD_PT_Shafts, io.PwrShaft);
    addPower(PwrD_PT_Spring_DL, io.PwrSpring);
    addPower(PwrD_PT_Inert_DL, io.PwrInert);
}

// Registers a generic kind under one of its names: New, Calc, DeclQuants, ModelCheck and
// PreSimSetup given, Delete is DriveLine_Gen_Delete.
template <auto New, auto Calc, auto DeclQuants, auto ModelCheck, auto PreSimSetup> int registerGenKind(const char *name)
{
    return pt::registerComponentKind(ModelClass_PTDriveLine, name, 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, New), pt::kindOp(PTOp_Calc, pt::onInstance<Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<DriveLine_Gen_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PreSimSetup>)});
}

// ---- model check ---------------------------------------------------------------------------------

FILE *designFile();
void wheelLines(FILE *fp, const tDLGeneric &dl);
void diffLines(FILE *fp, const char *element, const tDLDiff &d);

template <class Body> int modelCheck(const tDLGeneric &dl, const char *kind, Body body)
{
    FILE *fp = designFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "\n### DriveLine.Kind = %s\n\n", kind);
    body(fp);
    fprintf(fp, "\n");
    wheelLines(fp, dl);
    fprintf(fp, "\n");
    return 0;
}

} // namespace dl
