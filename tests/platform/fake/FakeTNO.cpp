// FakeTNO.cpp — a stand-in for the outside TNO MF-Tyre/MF-Swift library in the tests of the kinds
// TNO_MF61 and TNO_MF62: its one entry "TNO_TYREMAIN" takes the 38 arguments of the argument block,
// answers the jobs 1, 2, 11, 6, 0 and 99, asks the road callback for the ground under the wheel
// centre and returns a radial spring's load. The tests steer it and read what it was asked through
// the variables below.
#include <cstdint>
#include <cstring>

using MsgFunc = void (*)(const int *, const int *, int *, const char *, uint64_t);
using RoadFunc = void (*)(const void *, const double *, const void *, const int *, const int *, const void *, int *,
                          double *, const void *, const void *, const void *, const void *, int *, double *, double *,
                          double *, int *, double *, int *);

extern "C" {

int fake_tno_jobs[100]; // calls per job
int fake_tno_order[16]; // the first jobs in their order
int fake_tno_calls;
int fake_tno_ierr[100];                         // ierr to give per job
int fake_tno_counts[6] = {3, 2, 40, 2, 2, 5};   // ntypar, ndeqvr, nvars, nwork, niwork, nropar of job 1
int fake_tno_counts11[6] = {3, 2, 40, 2, 2, 5}; // the same, reported at job 11
int fake_tno_switch;                            // iswtch of the last call
char fake_tno_file[512];                        // chtdst of job 2
int64_t fake_tno_file_size;
double fake_tno_deqvar0[16]; // deqvar[0] at the first calls
double fake_tno_dis2[16];    // dis[2] at the first calls
double fake_tno_deqder[2] = {10, 20};
double fake_tno_deqini[2] = {1, 2};
double fake_tno_fz[4] = {0, 0, 0, 0}; // varinf[2] sequence when set (fake_tno_fz_n > 0), last repeats
int fake_tno_fz_n;
double fake_tno_stiffness = 200000;
int fake_tno_road_err;

void TNO_TYREMAIN(MsgFunc msg, int *iswtch, int *jobflg, int *idtyre, double *, double *dis, double *, double *,
                  double *, double *, double *, int *ndeqvr, double *deqvar, int *ntypar, double *, int *nchtds,
                  char *chtdst, int64_t chtdst_size, RoadFunc road, int *idroad, int *nropar, double *ropar, int *,
                  char *, int64_t, double *force, double *torque, double *deqini, double *deqder, char *tyrmod,
                  int64_t tyrmod_size, int *nvars, double *varinf, int *nwork, double *, int *niwork, int32_t *,
                  int *ierr)
{
    const int job = *jobflg;
    if (job >= 0 && job < 100)
        ++fake_tno_jobs[job];
    if (fake_tno_calls < 16) {
        fake_tno_order[fake_tno_calls] = job;
        fake_tno_deqvar0[fake_tno_calls] = *ndeqvr > 0 && deqvar != nullptr ? deqvar[0] : -1;
        fake_tno_dis2[fake_tno_calls] = dis[2];
    }
    const int call = fake_tno_calls++;
    fake_tno_switch = *iswtch;
    *ierr = job >= 0 && job < 100 ? fake_tno_ierr[job] : 0;
    if (job == 1) {
        int *counts[6] = {ntypar, ndeqvr, nvars, nwork, niwork, nropar};
        for (int i = 0; i < 6; i++)
            *counts[i] = fake_tno_counts[i];
        std::memset(tyrmod, 'M', size_t(tyrmod_size)); // no terminator of its own
        double pos[2] = {0, 0}, height = 0, slope[2], out16[3], mu[5];
        int n = 0, out13 = 0, out17 = 0, err = 0;
        double room[5];
        road(nullptr, pos, nullptr, jobflg, idtyre, idroad, &n, room, nullptr, nullptr, nullptr, nullptr, &out13,
             &height, slope, out16, &out17, mu, &err);
        return;
    }
    if (job == 2 || job == 11) {
        if (job == 2) {
            std::memset(fake_tno_file, 0, sizeof fake_tno_file);
            std::memcpy(fake_tno_file, chtdst, size_t(*nchtds) < sizeof fake_tno_file ? size_t(*nchtds) : 0);
            fake_tno_file_size = chtdst_size;
            const int level = 0;
            int max = -1;
            msg(idtyre, &level, &max, "initialised", 11);
        } else {
            int *counts[6] = {ntypar, ndeqvr, nvars, nwork, niwork, nropar};
            for (int i = 0; i < 6; i++)
                *counts[i] = fake_tno_counts11[i];
        }
        return;
    }
    if (job == 6) {
        for (int i = 0; i < *ndeqvr && i < 2; i++)
            deqini[i] = fake_tno_deqini[i];
        return;
    }
    if (job != 0)
        return;
    for (int i = 0; i < *ndeqvr && i < 2; i++)
        deqder[i] = fake_tno_deqder[i];
    double pos[3] = {dis[0], dis[1], 1e9}, height = 0, slope[2] = {0, 0}, out16[3], mu[5] = {0, 0, 0, 0, 0};
    int out13 = 0, out17 = 0, err = 0;
    road(nullptr, pos, nullptr, jobflg, idtyre, idroad, nropar, ropar, nullptr, nullptr, nullptr, nullptr, &out13,
         &height, slope, out16, &out17, mu, &err);
    fake_tno_road_err = err;
    double fz = fake_tno_stiffness * (0.3 - (dis[2] - height));
    if (fz < 0)
        fz = 0;
    if (fake_tno_fz_n > 0)
        fz = fake_tno_fz[call < fake_tno_fz_n ? call : fake_tno_fz_n - 1];
    std::memset(varinf, 0, sizeof(double) * size_t(*nvars));
    varinf[0] = 1;
    varinf[1] = 2;
    varinf[2] = fz;
    varinf[11] = dis[2] - height;
    varinf[12] = 0.29;
    varinf[16] = mu[0];
    varinf[30] = dis[0];
    varinf[31] = dis[1];
    varinf[32] = height;
    varinf[35] = 1;
    force[0] = 100;
    force[1] = 200;
    force[2] = fz;
    torque[0] = 1;
    torque[1] = 2;
    torque[2] = 3;
}

} // extern "C"
