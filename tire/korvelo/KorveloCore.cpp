// KorveloCore.cpp — the model core of the Korvelo library: one slot per open tire, advanced by one
// step per call. The wheel motion becomes slips (relaxed, with a creep model near standstill), the
// contact model gives forces and the aligning torque, the parking torque is blended in at low
// speed, rolling-resistance and overturning torques are added, the tread's heat balance and wear
// run, and the result is turned into the requested output frame.
#include "KorveloPriv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vq::korvelo {

namespace {

constexpr int kMaxLayers = 199; // a thermal profile finer than this is no tire data set's

// Static storage starts zeroed, and solver mode 0 marks a free slot, so the table needs no set-up.
Slot slots[KORVELO_MAX_TIRES];

// These modes need the history and profile arrays of the slot; 1 and 11 run without them.
bool thermalMode(int mode)
{
    return mode == 2 || mode == 4 || mode == 12 || mode == 13 || mode == 14;
}

bool knownMode(int mode)
{
    return mode == 1 || mode == 11 || thermalMode(mode);
}

// profiles holds only row pointers into profileData, and timeEvolution reorders them, so the block
// is released through its own pointer. The final clear drops the released pointers and sets mode
// 0, which frees the slot.
void freeSlotArrays(Slot &slot)
{
    T_free(slot.history);
    T_free(slot.profileData);
    T_free(slot.profiles);
    T_free(slot.nodes);
    T_free(slot.coeffs);
    T_free(slot.work);
    std::memset(&slot, 0, sizeof slot);
}

// Relaxation stiffness of the slip angle from the contact's stiffnesses.
double relaxationStiffness(const TyreParams &p, const TyreState &s)
{
    const double b = beta1(p, s, s.pInfl);
    const double l = s.lContact, w = s.wContact, k = s.W[84];
    // With a very stiff W[81] and no belt bending this becomes k * w * l * l / 2, the slope of
    // lateral force over slip angle with full adhesion.
    return (12 * s.W[81] / ((1 + b) * k * w * l * l * l + 12 * s.W[81])) * 6 * k * w * l * l /
           (k * w * s.W[103] * l * l * l + 12);
}

// distance counts the metres rolled since the wheel last turned at standstill; from 10 on the
// parking torque is out of play. It is updated after use, so a change acts in the next step.
void parkingTorque(const TyreParams &p, Slot &slot, TyreState &s)
{
    double D = slot.distance;
    const double v = s.vWheel;
    // A simulation that begins above 10 km/h starts as already rolling, without a parking torque.
    if (s.time == 0 && v > 2.7777777777777777)
        D = 10;
    // Coming to rest fixes the turn angle from which twist is counted.
    if (v < 0.05 && slot.lastSpeed >= 0.05) {
        slot.turnAtStandstill = slot.lastTurn;
        slot.parkTwist = 0;
    }
    if (D < 10) {
        s.mzContact = Mz(s);
        CoupleParking(p, slot.parkTwist, slot.turnAtStandstill, D, slot.parkIncrement, slot.bristles, s);
        // At distance 0 the parking torque replaces the contact's torque entirely; after p[163]
        // metres 5 % of the difference is left (exp(-3) = 0.05).
        Mz(s) = std::exp(-3 * D / p[163]) * (s.trqPark - s.mzContact) + s.mzContact;
    } else {
        std::memset(slot.bristles, 0, sizeof slot.bristles);
    }
    // slot.lastTime is still the previous step's time, as RAZUZ_use renews it at its end. Standing
    // still without turning leaves the distance as it is.
    if (v >= 0.05 && D < 10)
        D += (s.time - slot.lastTime) * v;
    else if (v < 0.05 && s.turn != slot.turnAtStandstill)
        D = 0;
    slot.distance = D;
    slot.lastSpeed = v;
    slot.lastTurn = s.turn;
}

void rollingAndOverturning(const TyreParams &p, const Slot &slot, TyreState &s)
{
    // The negated test also takes a load that is not a number.
    if (!(s.Fz > 0)) {
        s.W[91] = My(s) = Mx(s) = 0;
        return;
    }
    s.W[91] = Fy(s) / s.W[80];
    // Unloaded radius from the size figures, in metres: 205, 55 and 16 in p[1], p[2] and p[3] give
    // 0.203 + 0.113 = 0.316.
    const double r = 0.5 * p[3] * 2.54 / 100 + p[2] / 100 * p[1] / 1000;
    const double q = std::sqrt(1 / (r + 1));
    const double m = p[156] * s.Fz * (1 - (s.TAmb - 298.16) * p[159]) * powData(s.pInfl / p[157], p[160]) *
                     powData(s.Fz / p[158], p[161]);
    const double t = m * q / -1000 * p[164 + ScaleRR];
    // Only a braking torque passes; a positive or undefined result becomes 0.
    My(s) = t <= 0 ? t : 0;
    const double c = std::atan(p[114] * (-s.alpha) * s.Fz) * s.Fz * p[115] * (p[116] * s.vWheel + 1) *
                     ((p[118] - s.pInfl) * p[117] / p[118] + 1);
    const double mx =
        s.rLoaded * s.Fz * std::tan(s.gamma) + Fy(s) * s.Fz / s.W[80] + p[111] + (s.Fz - p[113]) * p[112] * s.gamma + c;
    // The moment is computed for the unmirrored tire, so a mirrored one gets the opposite sign.
    Mx(s) = slot.mirror ? -mx : mx;
}

} // namespace

// Null for a handle out of range and for a free slot, so a handle already closed is not found
// until its slot is taken again.
Slot *slotOf(int handle)
{
    if (handle < 0 || handle >= KORVELO_MAX_TIRES || slots[handle].solverMode == 0)
        return nullptr;
    return &slots[handle];
}

void initTyreParams(const double *coeffs, int count, const double *scales, int scaleCount, TyreParams &out)
{
    if (scaleCount < KORVELO_N_SCALES || count < kNCoeffs || coeffs == nullptr)
        exception_throw(ErrParams);
    std::memcpy(out, coeffs, kNCoeffs * sizeof(double));
    // The scales follow directly behind the coefficients, where the model reads them as p[164 +
    // Scale...].
    std::memcpy(out + kNCoeffs, scales, KORVELO_N_SCALES * sizeof(double));
    // Written as a negation so that a version that is not a number is refused as well.
    if (!(std::fabs(out[0] - 3.1) <= 1e-6))
        exception_throw(ErrVersion);
}

// The checks come before the slot is touched. Once solverMode is set the slot counts as taken, so
// a failure in the allocations has to clear it again or it would stay lost.
int RAZUZ_init(int solverMode, int calcFrame, int calcOpt, const double *coeffs, int count, TyreState &state,
               const TyreParams &params)
{
    int handle = 0;
    while (handle < KORVELO_MAX_TIRES && slots[handle].solverMode != 0)
        ++handle;
    if (handle == KORVELO_MAX_TIRES)
        exception_throw(ErrNoSlot);
    // A slot of mode 0 would count as free while in use.
    if (!knownMode(solverMode))
        exception_throw(ErrSolverMode);
    const double layers = params[104];
    // The negated comparison also refuses a value that is not a number, before it is converted to
    // int.
    if (!(layers <= kMaxLayers)) {
        WriteErrStr("Number of thermal layers %g (coefficient 104) above the limit %d", layers, kMaxLayers);
        exception_throw(ErrParams);
    }
    Slot &slot = slots[handle];
    std::memset(&slot, 0, sizeof slot);
    slot.solverMode = solverMode;
    try {
        slot.vMaxStand = state.vMaxStand;
        slot.cLongStand = state.cLongStand;
        slot.cSideStand = state.cSideStand;
        slot.mirror = state.mirror;
        slot.calcFrame = calcFrame;
        slot.calcOpt = calcOpt;
        slot.coeffs = static_cast<double *>(T_malloc(count * sizeof(double)));
        std::memcpy(slot.coeffs, coeffs, count * sizeof(double));
        slot.nCoeffs = count;
        const int requested = layers > 7 ? static_cast<int>(layers) : 7;
        // At least 7 layers, and an odd count: 8 becomes 9, while 7 and 199 stay.
        slot.nLayers = 2 * (requested / 2) + 1;
        slot.strainStart = params[71];
        state.treadDepth = params[20] * params[164 + ScaleTreadDepth];
        slot.thickness = params[19] + state.treadDepth;
        slot.TCore = state.TCore;
        slot.TCoreAvg = state.TCoreAvg;
        slot.TSurf = state.TSurf;
        slot.lastTime = state.time;
        if (thermalMode(solverMode)) {
            const int n = slot.nLayers;
            slot.history = static_cast<double *>(T_malloc(kNHistory * sizeof(double)));
            slot.nodes = static_cast<double *>(T_malloc(n * sizeof(double)));
            slot.profiles = static_cast<double **>(T_malloc(kNHistory * sizeof(double *)));
            slot.profileData = static_cast<double *>(T_malloc(kNHistory * n * sizeof(double)));
            // One block cut into rows of n temperatures; timeEvolution can then age the history by
            // moving pointers instead of values.
            for (int i = 0; i < kNHistory; i++)
                slot.profiles[i] = slot.profileData + i * n;
            THM_init(n, slot.history, slot.profiles, state.time, slot.TCore, slot.TSurf);
            thermalNodes(n, slot.thickness, slot.nodes);
            slot.TCore = state.TCore;
            slot.TCoreAvg = state.TCoreAvg;
            slot.TSurf = state.TSurf;
            slot.work = static_cast<double *>(T_malloc_check(3 * n * sizeof(double)));
        }
    } catch (const Thrown &) {
        freeSlotArrays(slot);
        throw; // caught in protectedCall, the front's frame of this call
    }
    return handle;
}

void RAZUZ_end(int handle)
{
    if (Slot *slot = slotOf(handle))
        freeSlotArrays(*slot);
}

void RAZUZ_reinit(int handle, int mode, double tempCore, double tempSurf)
{
    Slot *slot = slotOf(handle);
    if (slot == nullptr)
        exception_throw(ErrHandle);
    // The average starts equal to the core until the next thermal step renews it.
    slot->TCore = slot->TCoreAvg = tempCore;
    slot->TSurf = tempSurf;
    // Only a slot opened with a thermal mode has profiles to restart.
    if ((mode == 2 || mode == 4 || mode == 12 || mode == 13) && slot->profiles != nullptr)
        THM_init(slot->nLayers, slot->history, slot->profiles, slot->lastTime, tempCore, tempSurf);
}

void RAZUZ_version(char *buffer)
{
    std::snprintf(buffer, 16, "%i.%i.%i", 3, 1, 1);
}

// Prepares the history for a step to time t: afterwards index 0 is the new step and index 1 the
// state it starts from. A repeated or earlier time rolls the thermal state back, which lets a
// caller redo a step.
void timeEvolution(Slot &slot, double t)
{
    double *H = slot.history;
    double **P = slot.profiles;
    const int n = slot.nLayers;
    if (t > H[0]) {
        for (int i = kNHistory - 1; i > 0; --i)
            H[i] = H[i - 1];
        if (slot.TSurf < 773.16) {
            // The oldest row is recycled as the new row 0, so the shift needs no copying of
            // temperatures and loses no row.
            double *oldest = P[kNHistory - 1];
            for (int i = kNHistory - 1; i > 0; --i)
                P[i] = P[i - 1];
            P[0] = oldest;
        }
        H[0] = t;
        return;
    }
    if (std::isnan(t)) {
        H[0] = t;
        return;
    }
    // The newest kept profile older than t; before all of them (or among times that are no
    // numbers) the oldest, a thermal step of 1e-5 s before t.
    int from = -1;
    if (t > H[kNHistory - 1])
        for (int i = 0; i + 1 < kNHistory && from < 0; i++)
            if (H[i] >= t && t > H[i + 1])
                from = i + 1;
    double start = from >= 0 ? H[from] : t - 1e-5;
    if (from < 0)
        from = kNHistory - 1;
    H[1] = start;
    // Copying is skipped when the row is already in place, as memcpy must not be given overlapping
    // memory.
    if (P[from] != P[1])
        std::memcpy(P[1], P[from], n * sizeof(double));
    double sum = 0;
    for (int j = 0; j < n; j++)
        sum += P[1][j];
    // The kept steps that lie after the restart point no longer hold, so the rest of the history
    // is filled with the restart state.
    for (int i = 2; i < kNHistory; i++) {
        H[i] = H[1];
        std::memcpy(P[i], P[1], n * sizeof(double));
    }
    // Row entry 0 is the surface and the last one the core. RAZUZ_use reads these slot values
    // right after this call.
    slot.TSurf = P[1][0];
    slot.TCore = P[1][n - 1];
    slot.TCoreAvg = sum / n;
    H[0] = t;
}

// Above vMax the slips are plain ratios to the forward speed, which would grow without bound near
// rest. Below it they blend into integrated slip speeds, and both results then pass a first-order
// lag.
void calcStandStill(Slot &slot, TyreState &s, const TyreParams &p, double slipSpeed)
{
    const double vMax = slot.vMaxStand, avx = std::fabs(s.vx);
    double a, k;
    if (vMax < avx) {
        s.filtLong = s.filtLat = 0;
        a = std::atan2(s.vy, avx);
        k = slipSpeed / avx;
    } else {
        s.filtLong = slot.filtLong + s.dt * slipSpeed * slot.cLongStand;
        s.filtLat = slot.filtLat + s.dt * s.vy * slot.cSideStand;
        // Weight of the integrated part: 1 at rest, 0 at vMax, so the formulas meet there. With
        // vMax = 2 and 0.5 m/s it is 0.75.
        const double x = (vMax - avx) / vMax;
        a = x * s.filtLat + (1 - x) * std::atan2(s.vy, vMax);
        k = (1 - x) * slipSpeed / vMax + x * s.filtLong;
    }
    // Below 10 m/s the lag stops growing: with l = 0.12 and dt = 0.001 the slip covers 0.001 /
    // 0.013 = 7.7 % of its gap per step, at 20 m/s 14 %.
    const double h = avx >= 10 ? 1 / avx : 0.1;
    const double m = relaxationStiffness(p, s);
    s.W[77] = m;
    const double kNew = slot.prevKappa + (k - slot.prevKappa) * s.dt / (s.lContact * h + s.dt);
    // The floor keeps 1 + kappa at 0.01 or more; the contact divides by it.
    s.kappa = maxOf(-0.99, kNew);
    // prevAlpha is stored in the model's sign, which RAZUZ_use reverses for frames 1 and 2. The
    // lag runs before that reversal, so the stored value is turned back here.
    const double B = slot.calcFrame == 1 || slot.calcFrame == 2 ? -slot.prevAlpha : slot.prevAlpha;
    s.alpha = B + (a - B) * s.dt / (m / s.W[80] * h + s.dt);
}

void appel_monorib(const TyreParams &p, TyreState &s, double prevFy, double prevMz, double prevFz, double prevAlpha,
                   double prevKappa)
{
    // Small loads are solved at 500 N and scaled down, keeping the contact away from vanishing
    // lengths and areas: at 100 N the forces and torques are a fifth of those at 500 N.
    if (s.Fz < 500) {
        const double fz = s.Fz, share = fz / 500;
        s.Fz = 500;
        calc_monorib(p, s, prevFy, prevMz, prevFz, prevAlpha, prevKappa);
        s.Fz = fz;
        Fx(s) *= share;
        Fy(s) *= share;
        Mz(s) *= share;
        s.W[71] *= share;
        s.W[72] *= share;
        // Radius approached as the load goes to zero; both radii move linearly from it to their
        // values at 500 N.
        const double g = s.vWheel * s.vWheel * p[25] + p[5] + std::fabs(s.gamma) * p[28];
        s.rLoaded = g + (s.rLoaded - g) * share;
        s.rRoll = g + (s.rRoll - g) * share;
    } else {
        calc_monorib(p, s, prevFy, prevMz, prevFz, prevAlpha, prevKappa);
    }
    const double limit = 5 * s.Fz;
    if (std::fabs(Fx(s)) > limit)
        Fx(s) = std::copysign(limit, Fx(s));
    if (std::fabs(Fy(s)) > limit)
        Fy(s) = std::copysign(limit, Fy(s));
}

// Advances one tire by a step. The slot supplies the previous step's state, s carries the inputs
// and receives the results. The mode may differ from the one the tire was opened with, but a
// thermal one needs a slot opened with a thermal mode, as only that has the arrays.
void RAZUZ_use(int handle, int solverMode, const double *scales, int scaleCount, TyreState &s)
{
    Slot *sp = slotOf(handle);
    if (sp == nullptr)
        exception_throw(ErrHandle);
    Slot &slot = *sp;
    TyreParams p;
    initTyreParams(slot.coeffs, slot.nCoeffs, scales, scaleCount, p);
    s.calcOpt = slot.calcOpt;
    s.cSlipLong = p[21] * scales[ScaleLongSlipStiff];
    s.cSlipLat = p[22] * scales[ScaleLatSlipStiff];
    s.treadDepth = p[20] * scales[ScaleTreadDepth];
    // The asymmetry terms change sign for a mirrored tire.
    for (int i = 0; i < 10; i++)
        s.asym[i] = slot.mirror ? -p[143 + i] : p[143 + i];
    s.W[93] = slot.strainStart;
    s.hRubber = slot.thickness;
    s.r0 = p[122];
    s.mirror = slot.mirror;
    s.vMaxStand = slot.vMaxStand;
    s.cLongStand = slot.cLongStand;
    s.cSideStand = slot.cSideStand;
    if (!knownMode(solverMode) || (thermalMode(solverMode) && !thermalMode(slot.solverMode)))
        exception_throw(ErrSolverMode);
    const bool thermal = thermalMode(solverMode);
    const bool givenSlips = solverMode >= 11;

    // Modes from 11 on get finished slips in the motion fields: vx carries the slip angle, omega
    // the longitudinal slip and dt the wheel speed. In these modes s.dt is therefore no time step.
    if (givenSlips) {
        s.alpha = s.vx;
        s.vWheel = maxOf(1e-5, s.dt);
        s.kappa = maxOf(-0.99, s.omega);
        // relaxationStiffness runs for this mode before the contact solve, so the stiffnesses and
        // the contact size it reads are prepared here.
        if (solverMode == 13) {
            calc_TeqWLF(p, s, s.vWheel);
            s.W[78] = shearModulus(p, s);
            calc_rigidites_carcasse(p, s, s.Fz, s.pInfl, s.W[78]);
            calc_rigidites_KM(p, s);
            calc_geometrie_pneu(p, s, s.Fz, s.pInfl, slot.prevFy, s.gamma, s.vWheel, s.alpha);
        }
        if (thermal)
            timeEvolution(slot, s.time);
    } else {
        const double givenFz = s.Fz;
        // The geometry needs a positive load. A negative one is put back afterwards and takes the
        // unloaded branch below; exactly 0 goes on as 0.001 N.
        if (s.Fz <= 0)
            s.Fz = 0.001;
        s.vWheel = maxOf(1e-5, std::sqrt(s.vx * s.vx + s.vy * s.vy));
        calc_TeqWLF(p, s, s.vWheel);
        s.W[78] = shearModulus(p, s);
        calc_rigidites_carcasse(p, s, s.Fz, s.pInfl, s.W[78]);
        calc_rigidites_KM(p, s);
        calc_geometrie_pneu(p, s, s.Fz, s.pInfl, slot.prevFy, s.gamma, s.vWheel, std::atan2(s.vy, std::fabs(s.vx)));
        calcStandStill(slot, s, p, s.omega * s.rRoll - s.vx);
        if (givenFz < 0)
            s.Fz = givenFz;
        if (thermal)
            timeEvolution(slot, s.time);
    }

    // Read only after timeEvolution, which may have rolled these temperatures back.
    s.TCore = slot.TCore;
    s.TCoreAvg = slot.TCoreAvg;
    s.TSurf = slot.TSurf;
    // Into the model's sign of the slip angle; the frame switch at the end turns it back.
    if (slot.calcFrame == 1 || slot.calcFrame == 2)
        s.alpha = -s.alpha;

    double relax = 0;
    if (!(s.Fz > 0)) {
        // The contact is still run at a tiny load to obtain radii and stiffnesses; then forces,
        // torques and heat sources are cleared. The parking state is left untouched without load.
        s.Fz = 0.001;
        calc_monorib(p, s, slot.prevFy, slot.prevMz, slot.prevFz, slot.prevAlpha, slot.prevKappa);
        s.Fz = 0;
        s.W[61] = 1;
        Fx(s) = Fy(s) = Mz(s) = 0;
        s.W[87] = s.W[71] = s.W[72] = 0;
        s.W[99] = s.TSurf;
        s.TSlideMean = s.TCoreAvg;
        s.lossFactor = s.strainEnergy = s.slideEnergy = 0;
        s.W[92] = 0;
        s.rRoll = s.rLoaded;
    } else {
        if (solverMode == 13) {
            relax = relaxationStiffness(p, s);
            // The step length comes from the history, because s.dt holds the wheel speed in this
            // mode; timeEvolution has already put the present time at index 0.
            const double dt = s.time - slot.history[1];
            const double l = std::exp(-dt / ((1e-8 + relax) / (s.W[80] * s.vWheel)));
            const double input = s.alpha;
            // Exact first-order response to the previous step's input held constant: when dt
            // equals the time constant, 37 % of the old angle remains. The new input takes effect
            // in the next step.
            s.alpha = (1 - l) * slot.prevInputAlpha + l * slot.prevAlpha;
            slot.prevInputAlpha = input;
        }
        appel_monorib(p, s, slot.prevFy, slot.prevMz, slot.prevFz, slot.prevAlpha, slot.prevKappa);
        parkingTorque(p, slot, s);
    }
    if (solverMode == 1 || solverMode == 2 || solverMode == 4)
        relax = s.W[77];
    slot.relaxStiff[0] = slot.relaxStiff[1] = relax;

    if (thermal) {
        // Runs after the contact solve, whose sliding results belong to this step, and before
        // wear, which comes last.
        THM_Solver(p, slot.nLayers, slot.history, s, slot.nodes, slot.profiles, slot.thickness, slot.work);
        slot.TCore = s.TCore;
        slot.TCoreAvg = s.TCoreAvg;
        slot.TSurf = s.TSurf;
        calc_energie_glissement(s, slot.history[0] - slot.history[1]);
        if (solverMode == 4 || solverMode == 14)
            calc_usure(p, s, slot.thickness);
    }
    if (solverMode == 13) {
        slot.carcassLat = s.W[80];
        slot.carcassLong = s.W[79];
    }
    // Kept before the conversion to the output frame, so the next step's warm start and lags find
    // values in the model's own frame.
    slot.prevFz = s.Fz;
    slot.prevKappa = s.kappa;
    slot.prevAlpha = s.alpha;
    slot.prevFy = Fy(s);
    slot.prevMz = Mz(s);

    rollingAndOverturning(p, slot, s);

    // Frame 1 converts the results and restores the slip angle's sign, 2 restores the sign alone,
    // 3 leaves the model's frame; other values throw.
    switch (slot.calcFrame) {
    case 1:
        BIB2IsoW(s);
        s.alpha = -s.alpha;
        break;
    case 2: s.alpha = -s.alpha; break;
    case 3: break;
    default: exception_throw(ErrFrame);
    }
    // Renewed last, since the standstill filter and the parking distance need the previous step's
    // values during the step.
    slot.filtLong = s.filtLong;
    slot.filtLat = s.filtLat;
    slot.lastTime = s.time;
}

} // namespace vq::korvelo
