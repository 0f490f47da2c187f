// KorveloSave.cpp — a snapshot of one open tire and its restore: what a slot carries from step to
// step (tread temperatures and thermal profiles with their times, slips, forces, standstill filters
// and the parking torque's states), packed into two arrays of doubles that the caller keeps and may
// store, and written back into a slot of the same make-up. The form is this library's own
// (Korvelo.h tells it); a cut, foreign or non-finite one is refused before anything is written.
#include "KorveloPriv.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace vq::korvelo {

namespace {

enum Header { HMagic, HVersion, HPart, HLength, HLayers, HMode, HCoeffs, HSize };
constexpr double kMagic = 1263946831; // "KVLO" read as a big-endian 32-bit number
constexpr double kVersion = 1;
constexpr int PartState = 1, PartThermal = 2;
using Part = int;

bool thermalSlot(const Slot &slot)
{
    return slot.profiles != nullptr;
}

// Every value of the slot's step-to-step state in the stored order; f gets each as a reference.
template <class S, class F> void eachStateValue(S &slot, F &&f)
{
    for (auto *v :
         {&slot.TCore,      &slot.TCoreAvg,    &slot.TSurf,         &slot.thickness,      &slot.prevFy,
          &slot.prevMz,     &slot.prevFz,      &slot.prevAlpha,     &slot.prevInputAlpha, &slot.prevKappa,
          &slot.carcassLat, &slot.carcassLong, &slot.relaxStiff[0], &slot.relaxStiff[1],  &slot.filtLong,
          &slot.filtLat,    &slot.lastTime,    &slot.lastTurn,      &slot.parkTwist,      &slot.parkIncrement})
        f(*v);
    for (auto &b : slot.bristles)
        f(b);
    for (auto *v : {&slot.turnAtStandstill, &slot.distance, &slot.lastSpeed})
        f(*v);
}

constexpr int stateValues()
{
    return 20 + kNBristles + 3;
}

int thermalValues(const Slot &slot)
{
    return thermalSlot(slot) ? kNHistory + kNHistory * slot.nLayers : 0;
}

// FNV-1a over the coefficients' bytes: a saved state names the data set it belongs to.
double fingerprint(const Slot &slot)
{
    uint32_t h = 2166136261u;
    const auto *b = reinterpret_cast<const unsigned char *>(slot.coeffs);
    for (size_t i = 0; i < static_cast<size_t>(slot.nCoeffs) * sizeof(double); i++)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

void writeHeader(const Slot &slot, double *a, Part part, int length)
{
    a[HMagic] = kMagic;
    a[HVersion] = kVersion;
    a[HPart] = part;
    a[HLength] = length;
    a[HLayers] = slot.nLayers;
    a[HMode] = slot.solverMode;
    a[HCoeffs] = fingerprint(slot);
}

// Why the array cannot be the given part of this slot's state, or null when it can.
bool refused(const Slot &slot, const double *a, int n, Part part)
{
    const char *what = part == PartState ? "tire state" : "thermal profiles";
    if (a == nullptr || n < HSize) {
        WriteErrStr("Saved %s cut: %d values, the header alone has %d", what, a == nullptr ? 0 : n, HSize);
        return true;
    }
    if (a[HMagic] != kMagic) {
        WriteErrStr("Saved %s: not a state saved by this tire library", what);
        return true;
    }
    if (a[HVersion] != kVersion) {
        WriteErrStr("Saved %s: form version %g, this library reads %g", what, a[HVersion], kVersion);
        return true;
    }
    if (a[HPart] != part) {
        WriteErrStr("Saved %s: the array holds the %s", what, part == PartState ? "thermal profiles" : "tire state");
        return true;
    }
    const int length = HSize + (part == PartState ? stateValues() : thermalValues(slot));
    if (a[HLayers] != slot.nLayers || a[HMode] != slot.solverMode) {
        WriteErrStr("Saved %s: from a tire of %g thermal layers in solver mode %g, this one has %d in mode %d", what,
                    a[HLayers], a[HMode], slot.nLayers, slot.solverMode);
        return true;
    }
    if (a[HCoeffs] != fingerprint(slot)) {
        WriteErrStr("Saved %s: from a tire of another data set (its model coefficients differ)", what);
        return true;
    }
    if (a[HLength] != length || n != length) {
        WriteErrStr("Saved %s cut or padded: %d values, the state has %d", what, n, length);
        return true;
    }
    for (int i = HSize; i < n; i++)
        if (!std::isfinite(a[i])) {
            WriteErrStr("Saved %s: value %d is not a finite number", what, i);
            return true;
        }
    return false;
}

} // namespace

const Slot &RAZUZ_getMem(int handle)
{
    const Slot *slot = slotOf(handle);
    if (slot == nullptr)
        exception_throw(ErrHandle);
    return *slot;
}

Slot &RAZUZ_setMem(int handle)
{
    Slot *slot = slotOf(handle);
    if (slot == nullptr)
        exception_throw(ErrHandle);
    return *slot;
}

int RAZUZ_getMemSize(int handle)
{
    const Slot &slot = RAZUZ_getMem(handle);
    return 2 * HSize + stateValues() + thermalValues(slot);
}

int kvlo_save(int handle, double **state, int *nState, double **thermal, int *nThermal)
{
    double *a = nullptr, *b = nullptr;
    int na = 0, nb = 0;
    const int rc = protectedCall([&] {
        const Slot &slot = RAZUZ_getMem(handle);
        na = HSize + stateValues();
        nb = HSize + thermalValues(slot);
        a = static_cast<double *>(std::malloc(na * sizeof(double)));
        b = static_cast<double *>(std::malloc(nb * sizeof(double)));
        if (a == nullptr || b == nullptr)
            exception_throw(ErrAlloc);
        writeHeader(slot, a, PartState, na);
        double *v = a + HSize;
        eachStateValue(slot, [&](const double &x) { *v++ = x; });
        writeHeader(slot, b, PartThermal, nb);
        if (thermalSlot(slot)) {
            std::memcpy(b + HSize, slot.history, kNHistory * sizeof(double));
            for (int k = 0; k < kNHistory; k++)
                std::memcpy(b + HSize + kNHistory + k * slot.nLayers, slot.profiles[k], slot.nLayers * sizeof(double));
        }
    });
    if (rc != 0) {
        std::free(a);
        std::free(b);
        return rc;
    }
    *state = a, *nState = na, *thermal = b, *nThermal = nb;
    return 0;
}

void kvlo_save_free(double *state, double *thermal)
{
    std::free(state);
    std::free(thermal);
}

int kvlo_load(int handle, const double *state, int nState, const double *thermal, int nThermal)
{
    return protectedCall([&] {
        Slot &slot = RAZUZ_setMem(handle);
        if (refused(slot, state, nState, PartState) || refused(slot, thermal, nThermal, PartThermal))
            exception_throw(ErrSavedState);
        const double *v = state + HSize;
        eachStateValue(slot, [&](double &x) { x = *v++; });
        if (thermalSlot(slot)) {
            std::memcpy(slot.history, thermal + HSize, kNHistory * sizeof(double));
            for (int k = 0; k < kNHistory; k++)
                std::memcpy(slot.profiles[k], thermal + HSize + kNHistory + k * slot.nLayers,
                            slot.nLayers * sizeof(double));
        }
    });
}

} // namespace vq::korvelo
