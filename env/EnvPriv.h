// EnvPriv.h — what the environment's modules (the run itself, the start position and the model
// kinds) share; not part of the program's interface.
#pragma once

#include "Env.h"
#include "ModelManager.h"
#include "Road.h"

namespace envpriv {

// The vehicle (0) and up to two trailers: their wind-marker handles and last values.
struct Body {
    tRoadMarkerEval *marker = nullptr;
    tRoadEval *road = nullptr;
    double markerWind[3] = {0, 0, 0};
    double aero[3] = {0, 0, 0}; // aerodynamic reference point, frame 0
    double s = -1;              // last route s, -1 on links
    bool anyMarker = true;      // false: the route (or, off route, the network) has no wind marker
};

struct Private {
    Body body[3];
    double constWind[3] = {0, 0, 0};
    const tModelDescr *kind = nullptr; // environment model kind of the run, or none
    void *instance = nullptr;
    bool toldReady = false; // the observers heard that the environment is ready
    bool noRoad = false;    // the test run names no road
};

Private &state();

// Environment model kinds: the FMU adapter of the class, the kind of a run and its step.
void registerFMUProxy();
void newModelKind(tInfos *testRun);
int calcModelKind(int bodyIndex, const Body &body, double wind[3], double dt);
void deleteModelKind();

} // namespace envpriv
