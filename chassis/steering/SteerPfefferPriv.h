// SteerPfefferPriv.h — the instance of the steering kind "Pfeffer" and what its parts share: the
// exponential friction element, the non-uniform column joint, the boost sources and the hydraulic
// and electric assistance states, and the parameter reader of its New.
#pragma once

#include "SteerPfeffer.h"
#include "SteeringPriv.h"

#include "Ctrl.h"
#include "LinMap2D.h"
#include "MathUtils.h"

#include <string>

struct tInfos;

namespace steer::pf {

// Friction that builds up exponentially with the travel since the last reversal of motion.
struct ESF {
    double k;                // stiffness at zero friction
    double Fpos, Fneg;       // limits while the friction is positive or negative
    double invFpos, invFneg; // 0 for a zero limit
    double kFpos, kFneg;     // k / limit, 0 for a zero limit
    double cP;               // rise of the limit with pressure, per Pa
    int dir;                 // direction of the last step: 1 v >= 0, 0 v < 0, -1 none yet
    double xRev;             // position at the last reversal
    double s0;               // offset that starts the new branch at the present friction
    double F;                // friction state
    double Fout;             // output with the pressure rise

    void init(double stiffness, double limNeg, double limPos, double pressureCoeff);
    double step(double v, double x, double p); // the output
};

// The joint between the intermediate shaft's upper end and the steering gear.
enum { NonUniform_None = 0, NonUniform_Curve = 1, NonUniform_DblCardan = 2, NonUniform_User = 3 };
struct NonUniform {
    int Kind;
    tLinMap *Curve; // lower over upper angle on [0, pi]
    double C1, C2, C3;
    tSteerPfeffer_NonUniformFunc User;
    double LowAng, LowAngVel, iUpp2Low;

    void calc(double uppAng, double uppAngVel, double h);
};
// The lower angle over the upper angle on [0, pi] from the curve table under key, or null after
// logging.
tLinMap *New_NonUniformAngCurve(tInfos *inf, const char *key);

enum { PAM_HPS = 0, PAM_EPSapa_s, PAM_EPSapa_e, PAM_EPSc_s, PAM_EPSc_e, PAM_DVA, PAM_User };
enum { Boost_Curve = 0, Boost_Map, Boost_DVA, Boost_User };

// Source of the static demand: pressure difference (Pa) or motor current (A) over the measured
// torsion-bar torque.
struct BoostSource {
    int Kind;
    tLinMap *Curve;
    tLinMap2D *Map;
    tSteerPfeffer_BoostFunc User;
    int SignFactor; // the rack-parallel kinds act in rack coordinates
};

struct HydState {
    double Di, Do, P_min, Cq, A_Orf, L, OilDensity, BulkModul, PumpCap, P_drop;
    int WithPresLag;
    double A, V;                                          // m^2 piston area, m^3 cylinder volume
    double pDelta_stat, pDelta, pL_stat, pR_stat, pL, pR; // Pa
    double VolL, VolR;                                    // m^3
    double Trq_Pump;                                      // Nm
};

struct ElecState {
    double Kt, Ratio2Motor, RCBN_Ratio; // Nm/A, belt ratio, m/rad
    double ViscFric, MotorI;
    tCtrl CurCtrl;
    double Belt_k, Belt_d;
    double RCBN_mass, RCBN_I, RCBN_k, RCBN_d;
    ESF NutFric, ScrewFric;
    double Housing_k, Housing_d;
    double fN; // acceleration filter factor
    double iA_stat, iA, Trq_Demand, Trq_E, Trq_L;
    double Motor_q, Motor_qp, Motor_qpp;
    double qBN, qpBN, qppBN, qKGT, qpKGT, qppKGT;
    double Trq_Fric, Frc_Fric;   // ball screw and nut friction
    double aMotor, aScrew, aNut; // filtered accelerations
};

struct Pfeffer {
    steer::Ratio Rack2StWhl;
    double iSteer2q; // m/rad
    double Ratio;    // rad/m
    char Prefix[64]; // "Steering <kind>"

    // mechanics
    double FricAmp;
    double RackMass, RackTravel;
    ESF RackFric, ColFric, TBFric;
    tPseudoTanH RackDamp, ColDamp;
    double MeshK, HardyK;
    double TB_k, TB_kMax, TB_d, TB_TwistMax;
    tLinMap2D *TBMap; // torsion-bar torque over vehicle speed and twist, or null
    int TS_Active;
    double TS_Gain, TS_Offset1, TS_Offset2;
    double ColI, ColK, ColIim;
    NonUniform Col;
    double dUpp, dLow;
    int OSRate;

    // power assistance
    int PAMKind;
    int AssistAtCol;
    tSteerPfeffer_AssistFunc Assist;
    BoostSource Boost;
    HydState Hyd;
    ElecState Elec;

    // state
    double WAng, WAngVel, WAngAcc;
    double UppAng, UppAngVel, UppAngAcc;
    double PinAng, PinAngVel;
    double q, qp, qpp;
    double kTB; // torsion-bar stiffness of the sub-step

    // outputs
    double DeltaAng, DeltaAngVel;
    double TwistAng, Trq_Twist;
    double Trq_LowSprDamp, Trq_UppSprDamp, Trq_Pinion;
    double Trq_Meas;
    double TB_Trq_Fric, Rack_Frc_Fric, Col_Trq_Fric, Col_Trq_Damp, Rack_Frc_Damp;

    int QuantsDeclared; // the dictionary points into this instance
};

// Reads the keys of New; every value that fails its test or cannot be read counts as an error.
class Params {
public:
    explicit Params(tInfos *inf) : inf_(inf) {}
    double num(const std::string &key, double def) const;
    int integer(const std::string &key, int def) const;
    const char *str(const std::string &key, const char *def) const;
    // Test P: above 0; test N: not below 0. A failing value is reported and the fallback taken;
    // a passing one is multiplied by scale.
    double positive(const std::string &key, double def, double fallback, double scale = 1);
    double notNegative(const std::string &key, double def, double fallback, double scale = 1);
    // Friction limits: one value for both sides or two (negative, positive side), as magnitudes.
    void limits(const std::string &key, double def, double &neg, double &pos);
    void error(const char *format, ...) VQ_PRINTF(2, 3);
    int errors() const { return errors_; }
    tInfos *inf() const { return inf_; }

private:
    tInfos *inf_;
    int errors_ = 0;
};

// The equidistant 2D map of a text key (lines of vehicle speed in km/h, a second argument and a
// value), or null; noText tells that the key held no lines. adjust may change the map data first
// and refuse it (false, after its own message).
tLinMap2D *textMap2D(Params &p, const std::string &key, const char *title, const char *x2Name, const char *zName,
                     double x2Scale, double zScale, bool (*adjust)(tMData *md), bool &noText);

// The non-uniform column joint by "Steering.Mech.Column.NonUform.Kind"; false after logging.
bool newNonUniform(Pfeffer &m, Params &p);

// Power assistance: kind, its parameters and boost source; false after logging.
bool newAssist(Pfeffer &m, Params &p);
// The assistance's own positions at the start position of column and rack.
void startAssist(Pfeffer &m);
void deleteAssist(Pfeffer &m);
void declAssistQuants(Pfeffer &m);

int calc(Pfeffer *m, tSteering_IF *IF, double dt);
void declQuants(Pfeffer &m);

} // namespace steer::pf
