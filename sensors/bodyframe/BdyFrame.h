// BdyFrame.h — the registry of body frames: named moving frames of the vehicle (body, cabin,
// wheel carriers, trailer bodies) that the vehicle models own and move, and on which sensors are
// mounted. Once per cycle the registry derives from the owner's values what every mounted sensor
// needs: the motion in frame axes, gravity in frame axes and the acceleration-transfer matrices.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One body frame. Vectors ending in _0 are given in Fr0, those ending in _1 in the frame's axes.
typedef struct tBdyFrame {
    double t_0[3];                         // origin, m (owner, every cycle)
    double v_0[3];                         // m/s (owner)
    double a_0[3];                         // m/s^2 (owner)
    double omega_0[3];                     // rad/s (owner)
    double alpha_0[3];                     // rad/s^2 (owner)
    double Tr2Fr0[3][3];                   // frame axes to Fr0, row-major; columns are the frame's axes (owner)
    double r_zyx[3], rv_zyx[3], ra_zyx[3]; // z-y-x angles and derivatives (owner's outputs)
    double TrOwner[3][3];                  // for the owner's own use (the car keeps Tr2Fr0 transposed here)
    double v_1[3];                         // owner for the fixed mount frames, else derived
    double a_1[3];                         // derived
    double omega_1[3];                     // owner for the fixed mount frames, else derived
    double alpha_1[3];                     // derived
    double g_1[3];                         // gravity in frame axes, derived
    double AccTrf_0[3][3];                 // [alpha x] + [omega x][omega x] in Fr0, derived
    double AccTrf_1[3][3];                 // the same in frame axes, derived
    char *Name;                            // owned by the registry
    unsigned char Owned;                   // 1: the registry allocated the record
    unsigned char Used;                    // 1: a body sensor is mounted on it
    int MountIdx;                          // 0..28 a fixed mount frame, 29 any other name
    int CycleNo;                           // cycle of the last derivation; -1 after registration, -2 derived
                                           // by its owner outside the cycle (BdyFrame_Derive)
} tBdyFrame;

// One entry of a model frame list handed in by user code; a list ends with a null name.
typedef struct tMdlBdyFrame {
    const char *Name;
    tBdyFrame Frame;
} tMdlBdyFrame;

enum { BdyFrame_OtherMount = 29 };

int BdyFrame_Init(void);
// Registers a frame under a name: the caller's record (zeroed here) or, for null, one allocated by
// the registry. Null when the name is taken (logged).
tBdyFrame *BdyFrame_Register(const char *name, tBdyFrame *frame);
// The frame of that exact name; with fallback "Vehicle_Fr1A" when there is none. verbose logs
// what was not found.
tBdyFrame *BdyFrame_Lookup(const char *name, int fallback, int verbose);
const char *BdyFrame_MountFrameStr(unsigned idx); // "" above 28
int BdyFrame_Calc(void);                          // derives every used frame; 0
// Derives one frame now, for an owner that moves it outside the main loop's cycles (the start of a
// test run, on the start work, which must not read the loop's clock); sensors on it then use this
// derivation until the owner sets CycleNo to -1 again.
void BdyFrame_Derive(tBdyFrame *frame);
void BdyFrame_Delete(void);  // at a start that reloads the vehicle
void BdyFrame_CleanUp(void); // at program end

void MdlBdyFrame_Add(tMdlBdyFrame *list);
int MdlBdyFrame_RegisterAll(void); // 0, 1 when a registration failed
tBdyFrame *MdlBdyFrame_Lookup(tMdlBdyFrame *list, const char *name);

#ifdef __cplusplus
}
#endif
