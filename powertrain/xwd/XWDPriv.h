// XWDPriv.h — what the files of the OpenXWD kind share: its one instance record (with the two
// model slots, the records of the open classes and the table of the maps the configuration reader
// builds), the creation and deletion of the model slots, and the kind's quantities.
#pragma once

#include "../PTPriv.h"
#include "PowerTrainXWD.h"

namespace pt::xwd {

// Interface kinds ("PowerTrain.DL.Interface.Kind").
enum { IF_WithEngine = 0, IF_WithMotor = 1, IF_Full = 2 };

// The map table: the engine's three maps, the starter-generator's two, then two per motor.
enum { Map_TrqFull = 0, Map_TrqDrag, Map_TrqOpt, Map_ISGMot, Map_ISGGen, Map_Motor0 };
constexpr int kMaps = Map_Motor0 + 2 * 8; // 21

struct DriveLineSlot {
    tPTKindOps9 Kind;
    void *Inst;
    tPTDriveLineXWD_CfgIF CfgIF;
    tPTDriveLineXWD_IF IF;
};

struct PowerTrainSlot {
    tPTKindOps9 Kind;
    void *Inst;
};

struct OpenXWD {
    int EngineTransverse;
    struct {
        double Iyy, rota;
    } Wheel[8];         // kgm^2, rad/s^2
    double Inert_in[8]; // kgm^2, the drivetrain's share at each wheel
    DriveLineSlot DL;
    PowerTrainSlot PT;
    tPowerTrainXWD_CfgIF CfgIF;
    tPowerTrainXWD_IF IF;
    struct tLinMap *Maps[kMaps]; // owned
    int hasECU, hasBCU, hasMCU, hasTCU;
    int nWheels;
    int nMotor, nGearBoxM;
    int DVA;
    int IFKind;
};

// The one instance ("MyPTOpenXWD"): one powertrain kind exists at a time.
extern OpenXWD instance;

// A kind key of the form "<name> <version>": the test New makes before it creates a model.
bool holdsKind(tInfos *inf, const char *key);

// The model of class 12 under "PowerTrain.PTXWD", of class 10 under "PowerTrain.DLXWD": 0, or -1
// after the message (the slot is then empty and its records cleared).
int newPowerTrainModel(OpenXWD &x, tInfos *inf);
int newDriveLineModel(OpenXWD &x, tInfos *inf);
// Delete of the model (when it has one and an instance), the slot and its records cleared; the
// powertrain slot also frees every map of the table.
void deletePowerTrainModel(OpenXWD &x);
void deleteDriveLineModel(OpenXWD &x);
void deleteMaps(OpenXWD &x);

// The quantities New declares.
void declQuants(OpenXWD &x);

} // namespace pt::xwd
