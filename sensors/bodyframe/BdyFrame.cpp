// BdyFrame.cpp — the body frame registry: names, the fixed mount frames, look-up for the sensors,
// the model frame list of user code, and the per-cycle derivation of the frames' fields.
#include "BdyFrame.h"
#include "BdyFramePriv.h"

#include "Log.h"
#include "SimCore.h"
#include "Vec3.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using vq::vec3::mulMtV;

// The index in this table is a frame's MountIdx, so entries must keep their order. Entry 0,
// Vehicle_Fr1A, is also the frame BdyFrame_Lookup falls back to.
const char *const kMountFrames[BdyFrame_OtherMount] = {
    "Vehicle_Fr1A",   "Vehicle_Fr1B",   "Vehicle_FrCab",  "Vehicle_FrPlf",  "Vehicle_FrEng",  "Vehicle_Fr2FL",
    "Vehicle_Fr2FR",  "Vehicle_Fr2RL",  "Vehicle_Fr2RR",  "Vehicle_Fr2RL2", "Vehicle_Fr2RR2", "Vehicle_Fr2FL2",
    "Vehicle_Fr2FR2", "Trailer_Fr1A",   "Trailer_Fr1B",   "Trailer_Fr2FL",  "Trailer_Fr2FR",  "Trailer_Fr2RL",
    "Trailer_Fr2RR",  "Trailer_Fr2ML",  "Trailer_Fr2MR",  "Trailer2_Fr1A",  "Trailer2_Fr1B",  "Trailer2_Fr2FL",
    "Trailer2_Fr2FR", "Trailer2_Fr2RL", "Trailer2_Fr2RR", "Trailer2_Fr2ML", "Trailer2_Fr2MR"};

constexpr size_t kInitialCapacity = 10;

// Pointer arrays that start with room for ten and double when full, so the registry's pointers
// stay where a reader found them until the array grows.
template <class T> struct Growable {
    std::vector<T *> items;
    void add(T *p)
    {
        // Room goes 10, 20, 40 and so on. Growing moves only the array of pointers; the records
        // they point to stay where they are.
        if (items.capacity() == 0)
            items.reserve(kInitialCapacity);
        else if (items.size() == items.capacity())
            items.reserve(items.capacity() * 2);
        items.push_back(p);
    }
};

Growable<tBdyFrame> frames;
Growable<tMdlBdyFrame> modelFrames;

int mountIndex(const char *name)
{
    for (int i = 0; i < BdyFrame_OtherMount; i++)
        if (strcmp(name, kMountFrames[i]) == 0)
            return i;
    return BdyFrame_OtherMount;
}

// Exact, case-sensitive search in order of registration. A record whose name is null is passed
// over, as strcmp needs a string.
tBdyFrame *find(const char *name)
{
    for (tBdyFrame *f : frames.items)
        if (f->Name != nullptr && strcmp(f->Name, name) == 0)
            return f;
    return nullptr;
}

// K times an offset r gives the acceleration a turning frame adds at r. With w = (0,0,2) and a =
// (0,0,3), r = (1,0,0) yields (-4,3,0): -4 towards the axis, 3 along the turn.
void transferMatrix(const double w[3], const double a[3], double K[3][3])
{
    K[0][0] = -(w[1] * w[1] + w[2] * w[2]);
    K[0][1] = w[0] * w[1] - a[2];
    K[0][2] = w[0] * w[2] + a[1];
    K[1][0] = w[0] * w[1] + a[2];
    K[1][1] = -(w[0] * w[0] + w[2] * w[2]);
    K[1][2] = w[1] * w[2] - a[0];
    K[2][0] = w[0] * w[2] - a[1];
    K[2][1] = w[1] * w[2] + a[0];
    K[2][2] = -(w[0] * w[0] + w[1] * w[1]);
}

void deleteFrames()
{
    // Taken by reference so that the array's own slot is nulled. A caller's record survives but
    // loses its name, which the registry had allocated; a record the registry allocated ends here,
    // and with it every pointer to it.
    for (tBdyFrame *&f : frames.items) {
        free(f->Name);
        f->Name = nullptr;
        if (f->Owned)
            free(f);
        f = nullptr;
    }
    frames.items.clear();
}

} // namespace

namespace vq::bdyframe {

namespace {

void derive(tBdyFrame *f)
{
    // Row 2 of Tr2Fr0 is Fr0's z axis seen in the frame, so a level frame gets (0, 0, -9.806).
    for (int i = 0; i < 3; i++)
        f->g_1[i] = -kGravity * f->Tr2Fr0[2][i];
    // The owner of a fixed mount frame writes v_1 and omega_1 itself, and they are left alone
    // here. Either way omega_1 must be set before AccTrf_1 is built from it.
    if (f->MountIdx == BdyFrame_OtherMount) {
        mulMtV(f->Tr2Fr0, f->v_0, f->v_1);
        mulMtV(f->Tr2Fr0, f->omega_0, f->omega_1);
    }
    mulMtV(f->Tr2Fr0, f->a_0, f->a_1);
    mulMtV(f->Tr2Fr0, f->alpha_0, f->alpha_1);
    transferMatrix(f->omega_0, f->alpha_0, f->AccTrf_0);
    transferMatrix(f->omega_1, f->alpha_1, f->AccTrf_1);
}

} // namespace

void update(tBdyFrame *f)
{
    if (f->CycleNo == -2) // derived by its owner outside the cycle
        return;
    const int cycle = (int)SimCore.CycleNo;
    // The first caller in a cycle triggers the derivation. Owner values changed after that show in
    // the derived fields only in a later cycle.
    if (f->CycleNo == cycle)
        return;
    f->CycleNo = cycle;
    derive(f);
}

} // namespace vq::bdyframe

extern "C" {

// Also empties the list of model frames, so MdlBdyFrame_Add has to come after this call and before
// MdlBdyFrame_RegisterAll.
int BdyFrame_Init(void)
{
    deleteFrames();
    frames.items = {};
    modelFrames.items = {};
    return 0;
}

tBdyFrame *BdyFrame_Register(const char *name, tBdyFrame *frame)
{
    if (name == nullptr)
        return nullptr;
    if (find(name) != nullptr) {
        LogErrF(EC_Init, "Frame '%s' already registered", name);
        return nullptr;
    }
    // The registry keeps its own copy, so the caller's string need not outlive the call.
    char *copy = strdup(name);
    tBdyFrame *f = frame != nullptr ? frame : static_cast<tBdyFrame *>(calloc(1, sizeof(tBdyFrame)));
    if (copy == nullptr || f == nullptr) {
        free(copy);
        // Only memory allocated here is released; a caller's record stays the caller's.
        if (frame == nullptr)
            free(f);
        LogErrF(EC_Init, "Frame '%s': out of memory", name);
        return nullptr;
    }
    // Wipes whatever the caller had put in the record, so motion values must be written after
    // registration.
    memset(f, 0, sizeof *f);
    f->Owned = frame == nullptr;
    f->Name = copy;
    f->Used = 0;
    f->MountIdx = mountIndex(name);
    f->CycleNo = -1;
    frames.add(f);
    return f;
}

tBdyFrame *BdyFrame_Lookup(const char *name, int fallback, int verbose)
{
    const char *asked = name != nullptr ? name : "";
    if (tBdyFrame *f = find(asked))
        return f;
    // The fallback must itself be registered; otherwise the result is null even with fallback set.
    tBdyFrame *fr1 = fallback ? find(kMountFrames[0]) : nullptr;
    if (fr1 != nullptr) {
        if (verbose)
            LogWarnF(EC_Init, "Body frame '%s' not found, '%s' used instead", asked, kMountFrames[0]);
        return fr1;
    }
    if (verbose)
        LogErrF(EC_Init, "Body frame '%s' not found", asked);
    return nullptr;
}

const char *BdyFrame_MountFrameStr(unsigned idx)
{
    // A negative index converts to a large unsigned value and so also gives "".
    return idx < (unsigned)BdyFrame_OtherMount ? kMountFrames[idx] : "";
}

void BdyFrame_Derive(tBdyFrame *frame)
{
    if (frame == nullptr)
        return;
    vq::bdyframe::derive(frame);
    frame->CycleNo = -2;
}

// Frames without a sensor are skipped and keep their old derived fields.
int BdyFrame_Calc(void)
{
    for (tBdyFrame *f : frames.items)
        if (f->Used)
            vq::bdyframe::update(f);
    return 0;
}

void BdyFrame_Delete(void)
{
    // When the vehicle is not reloaded, the frames stay registered under their names.
    if (SimCore.VhclLoad)
        deleteFrames();
}

// At program end every frame goes, whatever the last start did: what the registry allocated would
// otherwise be lost.
void BdyFrame_CleanUp(void)
{
    deleteFrames();
    frames.items = {};
    modelFrames.items = {};
}

// Stores pointers into the caller's list, which must therefore stay in place while the registry
// uses it.
void MdlBdyFrame_Add(tMdlBdyFrame *list)
{
    for (tMdlBdyFrame *e = list; e != nullptr && e->Name != nullptr; e++)
        modelFrames.add(e);
}

int MdlBdyFrame_RegisterAll(void)
{
    int rc = 0;
    // A failed entry does not stop the rest from being registered.
    for (tMdlBdyFrame *e : modelFrames.items)
        if (BdyFrame_Register(e->Name, &e->Frame) == nullptr)
            rc = 1;
    return rc;
}

// Searches the given list, not the registry, so an entry is found whether or not it was
// registered.
tBdyFrame *MdlBdyFrame_Lookup(tMdlBdyFrame *list, const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (tMdlBdyFrame *e = list; e != nullptr && e->Name != nullptr; e++)
        if (strcmp(e->Name, name) == 0)
            return &e->Frame;
    return nullptr;
}

} // extern "C"
