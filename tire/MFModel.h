// MFModel.h — the Magic Formula 5.2 and 6.1 equations inside the tire library: the coefficient
// record the kinds MF52 and MF61 read, and the steady-state forces and torques for one set of slip
// inputs, of one tire or of four tires side by side. The kind (MagicFormula.cpp) adds the input
// stage, relaxation and the tire interface.
#pragma once

#include "MFLanes.h"

namespace vq::tire {

// The coefficients of one tire (T double), or of four tires lane by lane (T lanes::V4). The flags
// come first; every member from R0 on is a T, so the lanes of four records are formed as one block.
template <class T> struct MFCoefT {
    bool v61;    // Magic Formula 6.1 (with inflation pressure), else 5.2
    int mode;    // last digit of USE_MODE: 1 long, 2 lat, 3 uncombined, 4 combined, 5 + turn slip
    int rollLaw; // rolling resistance: 0 Magic Formula, 1 from Fx shifts, 2 TrqLoadVel
    int relax;   // tens digit of USE_MODE >= 1
    int rampOn;
    int rangeOn;
    // Of the four-tire record (mfCoefLanes): the curves whose shape factor C is 1 for all four
    // tires, so that their sine and cosine come from one root. Cx = PCX1 LCX, Cy = PCY1 LCY, the
    // combined-slip weights' RCX1 and RCY1 and lateral shift's RVY5, the trail's QCZ1, the turn-slip
    // shift's PHYP1 and spin moment's QDRP1.
    bool unitCx, unitCy, unitRCX1, unitRCY1, unitRVY5, unitQCZ1, unitPHYP1, unitQDRP1;
    // Likewise: PKY4 is 2 (the cornering stiffness's sine is rational), PKY5 is 0 (no camber in the
    // cornering stiffness's load term), LGAZ equals LGAY (one camber for the lateral and aligning parts).
    bool twoPKY4, zeroPKY5, sameLGAYZ;

    // dimensions, vertical, operating conditions
    T R0, WIDTH, RIM_RADIUS, RIM_WIDTH, ASPECT_RATIO;
    T NOMPRES, INFLPRES; // Pa
    T Q_RE0, Q_V1, Q_V2, Q_FZ1, Q_FZ2, Q_FCX, Q_FCY, PFZ1;
    T VERTICAL_STIFFNESS, VERTICAL_DAMPING, BREFF, DREFF, FREFF, FNOMIN;
    T VXLOW, LONGVL;
    T muRoad; // friction at which the data were measured

    // rolling resistance
    T rollPress, rollA, rollB, rollC, rollAlpha, rollBeta;
    T QSY1, QSY2, QSY3, QSY4, QSY5, QSY6, QSY7, QSY8, rollLONGVL;

    // relaxation and contact length
    T vSwitch, vZero, tZero;
    T Q_RA1, Q_RA2, PA1, PA2, aMin;
    T LONGITUDINAL_STIFFNESS, LATERAL_STIFFNESS, PCFX1, PCFX2, PCFX3, PCFY1, PCFY2, PCFY3;
    T PTX1, PTX2, PTX3, PTY1, PTY2, QTZ1, MBELT;

    // ranges
    T ALPMIN, ALPMAX, CAMMIN, CAMMAX, KPUMIN, KPUMAX, FZMIN, FZMAX, PRESMIN, PRESMAX;

    // longitudinal
    T PCX1, PDX1, PDX2, PDX3, PEX1, PEX2, PEX3, PEX4, PKX1, PKX2, PKX3, PHX1, PHX2, PVX1, PVX2;
    T PPX1, PPX2, PPX3, PPX4;
    // lateral
    T PCY1, PDY1, PDY2, PDY3, PEY1, PEY2, PEY3, PEY4, PEY5, PKY1, PKY2, PKY3, PKY4, PKY5, PKY6, PKY7;
    T PPY1, PPY2, PPY3, PPY4, PPY5, PHY1, PHY2, PHY3, PVY1, PVY2, PVY3, PVY4;
    // aligning
    T QBZ1, QBZ2, QBZ3, QBZ4, QBZ5, QBZ6, QBZ9, QBZ10, QCZ1, QDZ1, QDZ2, QDZ3, QDZ4, QDZ6, QDZ7, QDZ8;
    T QDZ9, QDZ10, QDZ11, PPZ1, PPZ2, QEZ1, QEZ2, QEZ3, QEZ4, QEZ5, QHZ1, QHZ2, QHZ3, QHZ4;
    // overturning
    T QSX1, QSX2, QSX3, QSX4, QSX5, QSX6, QSX7, QSX8, QSX9, QSX10, QSX11, QSX12, QSX13, QSX14, PPMX1;
    // combined slip
    T RBX1, RBX2, RBX3, RCX1, REX1, REX2, RHX1;
    T RBY1, RBY2, RBY3, RBY4, RCY1, REY1, REY2, RHY1, RHY2, RVY1, RVY2, RVY3, RVY4, RVY5, RVY6;
    T SSZ1, SSZ2, SSZ3, SSZ4;
    // turn slip
    T PECP1, PECP2, PDXP1, PDXP2, PDXP3, PKYP1, PDYP1, PDYP2, PDYP3, PDYP4;
    T PHYP1, PHYP2, PHYP3, PHYP4, QDTP1, QBRP1, QCRP1, QCRP2, QDRP1, QDRP2;
    // scaling
    T LFZO, LCX, LMUX, LEX, LKX, LHX, LVX, LCY, LMUY, LEY, LKY, LHY, LVY, LRES, LTR, LMX, LVMX, LMY;
    T LXAL, LYKA, LVYKA, LS, LSGKP, LSGAL, LGYR, LMP, LGAX, LGAY, LGAZ, LKYC, LKZC;

    // derived once the keys are read (mfPrepare), so a step multiplies where it would divide
    T invFz0, invFz0p; // 1 / FNOMIN, 1 / (LFZO FNOMIN)
    T invSinCrp;       // 1 / sin(pi/2 QDRP1), the turn-slip spin moment's peak factor
    T invRollLONGVL;
    T rollPressPow;                            // rollPress^rollAlpha
    T invMuRoad, invLONGVL, invR0, invNomPres; // 1 / muRoad, 1 / LONGVL, 1 / R0, 1 / NOMPRES in bar
    // the kind's input stage: its ranges' upper bounds (at least the lower ones), the pressures in bar
    // and the scaled nominal load
    T KPUHI, ALPHI, CAMHI;
    T presMinBar, presMaxBar, nomPresBar;
    T Fz0p; // LFZO FNOMIN
};
using MFCoef = MFCoefT<double>;
using MFCoef4 = MFCoefT<lanes::V4>;

// Fills the derived members of a coefficient record whose keys are read.
void mfPrepare(MFCoef &c);

// Inputs of one evaluation, already clamped to the ranges where they apply.
template <class T> struct MFInputT {
    T Fz;        // N, positive
    T kappa;     // longitudinal slip
    T alpha;     // rad, slip angle (tan alpha is the lateral slip)
    T gamma;     // rad, inclination, unscaled
    T phi;       // 1/m, turn slip without camber
    T phiF;      // 1/m, turn slip with the camber part
    T phiT;      // 1/m, low-speed turn slip of the residual spin moment
    T Vx;        // m/s, contact-point speed
    T dpi;       // (p - p0) / p0
    T pRatio;    // p / p0
    T pRatioPow; // (p / p0)^QSY8
    T muRatio;   // road friction / muRoad
    T rLoaded;   // m
    T vBelt;     // m/s
};

template <class T> struct MFOutputT {
    T Fx, Fy, Mx, My, Mz; // My as a magnitude against rolling
    T Fx0;                // pure-slip longitudinal force
    T dFx_dkappa;         // slope of Fx over kappa (the combined-slip weight held)
    T Kxk, Kya;           // slip stiffnesses
    T Dx, Dy;             // peak values
    T Mzphi;              // residual spin moment from turn slip
    T MzphiInf;           // its peak, at least 1e-10
};

// The terms of one tire that depend on nothing but load, camber and inflation pressure, with the
// inputs they were formed for. A tire keeps one; mfEvaluate forms it anew only when one of the three
// changed, so a step that repeats them (a standing or steadily loaded tire, the tire alone in a
// model check) skips their transcendental functions.
template <class T> struct MFLoadTermsT {
    T Fz, gamma, dpi; // the inputs they hold for
    T gy, gz;         // camber in the lateral and the aligning part (6.1: sines)
    T expKx;          // exp(PKX3 dfz) of the slip stiffness
    T Kya0, Kyag;     // cornering stiffness without turn slip and scales, at zero camber and at gy
    T sqrtFz;         // sqrt(Fz / (LFZO FNOMIN)) of the spin moment's peak
    T mxCos, mxAtan;  // QSX4's cosine and QSX10's arc tangent of the overturning torque
    T myPow;          // (Fz / FNOMIN)^QSY7 of the rolling resistance
};

using MFInput = MFInputT<double>;
using MFOutput = MFOutputT<double>;
struct MFLoadTerms {
    MFLoadTermsT<double> terms;
    bool valid; // false until formed once
};

// The load terms of four tires lane by lane, kept with their coefficients' lanes (the same tires
// in the same lanes).
struct MFLoadTerms4 {
    MFLoadTermsT<lanes::V4> terms;
    bool valid; // false until formed once
};

void mfEvaluate(const MFCoef &c, const MFInput &in, MFLoadTerms &lt, MFOutput &out);

// Four tires at once, tire i in lane i: the forces four calls of mfEvaluate give. The four
// coefficient records c4 was formed from (mfCoefLanes) agree in the flags mfLanesMatch compares;
// lt holds the load terms of the same four tires. A tire may stand in more than one lane.
void mfEvaluate4(const MFCoef4 &c4, const MFInput *const in[4], MFLoadTerms4 &lt, MFOutput *const out[4]);

// The same, each tire's outputs to the bits mfEvaluate gives it: every curve with its arc tangent,
// sine and cosine (none from a root), and the products the one-tire code fuses into a sum fused
// there alone. A little dearer.
void mfEvaluate4Alone(const MFCoef4 &c4, const MFInput *const in[4], MFLoadTerms4 &lt, MFOutput *const out[4]);

// The coefficients of four tires lane by lane.
void mfCoefLanes(const MFCoef *const c[4], MFCoef4 &c4);

// Whether two tires' coefficients let them be evaluated side by side.
inline bool mfLanesMatch(const MFCoef &a, const MFCoef &b)
{
    return a.v61 == b.v61 && a.mode == b.mode && a.rollLaw == b.rollLaw;
}

} // namespace vq::tire
