// FakeMFTyre.cpp — a stand-in for the outside MF-Tyre/MF-Swift library in the tests of the kind
// TASS_MF: its one entry answers the jobs 1, 2, 6, 0 and 99, asks the road function for the ground
// under the wheel centre and returns a radial spring's load and simple slip forces. The tests read
// what it was asked through the counters below.
#include <cmath>
#include <cstring>

using MsgFunc = int (*)(const int *, const int *, int *, const char *);
using RoadFunc = void (*)(const double *, const double *, const double *, const int *, const int *, const int *,
                          const int *, const double *, const int *, const char *, const double *, int *, double *,
                          double *, double *, int *, double *, int *);

extern "C" {

int fake_mftyre_jobs[100];   // calls per job
int fake_mftyre_switch;      // ISWTCH of the last call
char fake_mftyre_file[256];  // CHTDST of job 2
int fake_mftyre_roadError;   // error flag of the last road call
double fake_mftyre_friction; // first friction value of the last road call

void tno_tyremain_(MsgFunc msg, int *ISWTCH, int *JOBFLG, int *IDTYRE, double *TIME, double *DIS, double *, double *,
                   double *VEL, double *, double *OMEGAR, int *NDEQVR, double *, int *NTYPAR, double *, int *NCHTDS,
                   char *CHTDST, RoadFunc road, int *IDROAD, int *NROPAR, double *ROPAR, int *NCHRDS, char *CHRDST,
                   double *FORCE, double *TORQUE, double *, double *, char *, int *NVARS, double *VARINF, int *NWORK,
                   double *, int *NIWORK, int *, int *IERR)
{
    const int job = *JOBFLG;
    if (job >= 0 && job < 100)
        ++fake_mftyre_jobs[job];
    fake_mftyre_switch = *ISWTCH;
    *IERR = 0;
    const int tire = *IDTYRE / 10 - 1;
    if (job == 1) {
        *NTYPAR = 5;
        *NDEQVR = 2;
        *NVARS = 40;
        *NWORK = 3;
        *NIWORK = 2;
        return;
    }
    if (job == 2) {
        std::memset(fake_mftyre_file, 0, sizeof fake_mftyre_file);
        std::memcpy(fake_mftyre_file, CHTDST, *NCHTDS < 255 ? *NCHTDS : 255);
        int level = 1, accum = 0;
        msg(&tire, &level, &accum, "initialised");
        return;
    }
    if (job != 0)
        return;
    const double xy[2] = {DIS[0], DIS[1]};
    int out12 = 0, out16 = 0, ierr = 0;
    double height = 0, slopes[2] = {0, 0}, reals[3] = {0, 0, 0}, friction[5] = {0, 0, 0, 0, 0};
    road(TIME, xy, VEL, JOBFLG, IDTYRE, IDROAD, NROPAR, ROPAR, NCHRDS, CHRDST, DIS, &out12, &height, slopes, reals,
         &out16, friction, &ierr);
    fake_mftyre_roadError = ierr;
    fake_mftyre_friction = friction[0];
    if (ierr > 1) {
        *IERR = 2;
        return;
    }
    const double deflection = 0.3 - (DIS[2] - height);
    const double fz = deflection > 0 ? 250000 * deflection : 0;
    std::memset(VARINF, 0, *NVARS * sizeof(double));
    VARINF[0] = 10 * (*OMEGAR * 0.3 - VEL[0]) * fz / 1000;
    VARINF[1] = -0.5 * VEL[1] * fz / 10;
    VARINF[2] = fz;
    VARINF[11] = DIS[2] - height;
    VARINF[12] = 0.29;
    VARINF[16] = friction[0];
    VARINF[30] = DIS[0];
    VARINF[31] = DIS[1];
    VARINF[32] = height;
    VARINF[35] = 1;
    FORCE[0] = VARINF[0];
    FORCE[1] = VARINF[1];
    FORCE[2] = fz;
    TORQUE[0] = TORQUE[1] = TORQUE[2] = 0;
}

} // extern "C"
