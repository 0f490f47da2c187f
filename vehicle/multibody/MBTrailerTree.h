// MBTrailerTree.h — the parts the trailer body variants are made of on the general evaluator: the
// free body Fr1 of one trailer instance with its six coordinates, the bodies fixed to it, the wheel
// carriers on their suspension joints, the loads on the body and on the carriers, and the coupling
// points. Every pointer goes into that instance's record, so each instance has a table of its own;
// nothing of one trailer's equations is shared with the other's.
#pragma once

#include "MBTree.h"
#include "TrailerRecord.h"

#include <memory>

namespace vq::mbt {

// One instance's equations: its table, its workspace and finalize()'s result.
struct TrailerVariant {
    Model model;
    Work work;
    int status = -1;
    char name[40] = {}; // the variant and the trailer, in messages
};

// Rows 0..5, frame 0: Fr1 (translations in Fr0, then yaw, pitch, roll) with the instance's linear
// system (row stride 14) as storage.
void trailerFree(Model &m, tTrailerModel &tr);
// Body, trim load and load sum fixed to frame 0; the second-hitch, aerodynamic and virtual loads on
// it, the hitch's force and torque on frame hitchFrame (Fr1, or a drawbar trailer's drawbar).
void trailerBodyMassesAndLoads(Model &m, tTrailerModel &tr, int hitchFrame = 0);
// Wheel carriers of the given wheel indices from row row0 on, on frame parent.
void trailerWheelsOn(Model &m, tTrailerModel &tr, const int *wheels, int nWheels, int row0, int parent);
// The coupling points "Hitch" (on hitchFrame) and "Hitch2" (on Fr1) with their motion outputs.
void trailerCouplingPoints(Model &m, tTrailerModel &tr, int hitchFrame = 0);
// A semitrailer with nWheels wheels (rows 6.. in wheel order, all on Fr1).
void trailerSemi(Model &m, tTrailerModel &tr, int nWheels);
// A drawbar trailer with nWheels wheels: the turntable about Fr1's z axis at its joint (row 6)
// carrying the front axle, the drawbar about the turntable's y axis at its joint (row 7) carrying
// the hitch; rows 8.. the wheels in wheel order, FL and FR on the turntable, the others on Fr1.
// Turntable and drawbar have their masses at their joints and their weights at their centres.
void trailerDrawbar(Model &m, tTrailerModel &tr, int nWheels);

// The table of one instance built by build and finalized; null when memory runs out.
std::unique_ptr<TrailerVariant> trailerVariantNew(tTrailerModel &tr, const char *variant,
                                                  void (*build)(Model &, tTrailerModel &));

// The same, owned by the instance from now on (its previous table released): finalize()'s result,
// or -1 after logging.
int trailerVariantInstall(tTrailerModel &tr, const char *variant, void (*build)(Model &, tTrailerModel &));
// The instance's table when it holds, else null.
TrailerVariant *trailerVariantOf(tTrailerModel *tr);
// Tr2Fr0 of Fr1 from its angles alone (Rz Ry Rx), the same in every variant.
void trailerFr1Rotation(tTrailerModel &tr);
// The entry points' work on an instance's own table (nothing when it has none).
void trailerKinematics(tTrailerModel *tr);
void trailerDynamics(tTrailerModel *tr); // a non-finite result is logged as an error

} // namespace vq::mbt
