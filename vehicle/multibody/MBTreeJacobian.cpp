// MBTreeJacobian.cpp — the exact Jacobians of the springs' generalised forces, the levers held:
// one Dual frame pass per coordinate gives the changes of the springs' points, velocities and axes.
#include "MBTree.h"
#include "MBTreePriv.h"

#include <vector>

namespace vq::mbt {

using namespace detail;

namespace {

// A spring's point, its velocity and the axes of its first frame on one scalar.
template <class T> void springPoint(const FrameStateT<T> *fs, int frame, const double *point, T P[3], T V[3])
{
    // A point fixed in a moving frame gets o + R c and v + w x (R c). With Dual, the derivative
    // parts follow the seeded coordinate through the pose and the velocity alike.
    T c[3];
    set3(c, point);
    // Ground has no entry in fs, so it must be caught before the indexing. Its points are already
    // in fixed coordinates and stand still.
    if (frame == Ground) {
        for (int k = 0; k < 3; k++) {
            P[k] = c[k];
            V[k] = T(0.0);
        }
        return;
    }
    const FrameStateT<T> &f = fs[frame];
    T r[3], wxr[3];
    mulMV(f.R, c, r);
    cross(f.w, r, wxr);
    for (int k = 0; k < 3; k++) {
        P[k] = f.o[k] + r[k];
        V[k] = f.v[k] + wxr[k];
    }
}

template <class T> void springAxes(const FrameStateT<T> *fs, const SpringDef &sp, T Ax[3][3])
{
    // Column a of Ax is the spring's axis a in fixed coordinates. Without axesRot the axes are
    // those of frame1 itself.
    T Rot[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            Rot[i][j] = T(sp.axesRot != nullptr ? sp.axesRot[i][j] : i == j ? 1.0 : 0.0);
    if (sp.frame1 == Ground) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                Ax[i][j] = Rot[i][j];
        return;
    }
    mulMM(fs[sp.frame1].R, Rot, Ax);
}

// The coefficients are optional pointers, and a null one counts as zero, so that direction adds
// nothing.
inline double valueOf(const double *p)
{
    return p != nullptr ? *p : 0.0;
}

} // namespace

void springJacobian(const Model &m, double *Jq, double *Jp, int stride)
{
    // Only coordinates are seeded, never rates: a point's velocity changes with rate j exactly as
    // its position changes with coordinate j, so the levers from these n passes also give Jp.
    const int n = m.n, ns = m.nSprings;
    // Per spring and coordinate: the lever dD/dq_j and the change of its force T df/dq_j.
    std::vector<double> lever((size_t)ns * n * 3, 0.0), dForce((size_t)ns * n * 3, 0.0);
    // The rotational ones' angular levers: the partial relative angular velocity, dR R^T.
    std::vector<double> turn((size_t)ns * n * 3, 0.0);
    std::vector<double> axes((size_t)ns * 9, 0.0);
    std::vector<Dual> q(n), qp(n);
    std::vector<FrameStateT<Dual>> fs(MaxFrames);
    for (int i = 0; i < n; i++) {
        q[i] = Dual(*m.coord[i].q);
        qp[i] = Dual(*m.coord[i].qp);
    }
    bool axesKept = false;
    for (int j = 0; j < n; j++) {
        // One coordinate carries the derivative 1 during a pass. It must be cleared again before
        // the next j, or the changes of two coordinates would mix.
        q[j].d = 1;
        framePass(m, q.data(), qp.data(), fs.data());
        q[j].d = 0;
        for (int s = 0; s < ns; s++) {
            const SpringDef &sp = m.spring[s];
            Dual P1[3], V1[3], P2[3], V2[3], T[3][3];
            springPoint(fs.data(), sp.frame1, sp.point1, P1, V1);
            springPoint(fs.data(), sp.frame2, sp.point2, P2, V2);
            springAxes(fs.data(), sp, T);
            Dual D[3], V[3];
            for (int k = 0; k < 3; k++) {
                D[k] = P2[k] - P1[k];
                V[k] = V2[k] - V1[k];
            }
            double *Tv = &axes[(size_t)s * 9];
            // The seed alters derivative parts only, so the axes' values are the same in each pass
            // and the first one's are kept.
            if (!axesKept)
                for (int a = 0; a < 3; a++)
                    for (int k = 0; k < 3; k++)
                        Tv[a * 3 + k] = T[a][k].v;
            // Only the derivative parts of f are read below, so a constant preload would drop out.
            // The turning of the axes enters through the derivative parts of T.
            Dual f[3]; // in the spring's axes: -(c u + k w)
            for (int a = 0; a < 3; a++) {
                Dual u = T[0][a] * D[0] + T[1][a] * D[1] + T[2][a] * D[2];
                Dual w = T[0][a] * V[0] + T[1][a] * V[1] + T[2][a] * V[2];
                f[a] = -(Dual(valueOf(sp.c[a])) * u + Dual(valueOf(sp.k[a])) * w);
            }
            double *L = &lever[((size_t)s * n + j) * 3], *G = &dForce[((size_t)s * n + j) * 3];
            for (int k = 0; k < 3; k++) {
                L[k] = D[k].d;
                G[k] = Tv[k * 3 + 0] * f[0].d + Tv[k * 3 + 1] * f[1].d + Tv[k * 3 + 2] * f[2].d;
            }
            // The flag's value is not tested here, only when the sums are formed; springs without
            // the pointer keep zero levers.
            if (sp.rotOn != nullptr) {
                double *W = &turn[((size_t)s * n + j) * 3];
                for (int side = 0; side < 2; side++) {
                    const int fr = side == 0 ? sp.frame1 : sp.frame2;
                    if (fr == Ground)
                        continue;
                    const auto &R = fs[fr].R;
                    // S is dR R^T, a skew matrix whose entries (2,1), (0,2), (1,0) are the turning
                    // vector. For a turn about z, S(1,0) = 1 and the others are 0, giving (0, 0,
                    // 1). Frame1 is subtracted, so W is the turning of frame2 relative to frame1.
                    auto S = [&](int a, int b) {
                        return R[a][0].d * R[b][0].v + R[a][1].d * R[b][1].v + R[a][2].d * R[b][2].v;
                    };
                    const double sign = side == 0 ? -1 : 1, w[3] = {S(2, 1), S(0, 2), S(1, 0)};
                    for (int k = 0; k < 3; k++)
                        W[k] += sign * w[k];
                }
            }
        }
        axesKept = true;
    }
    // Only entries with j <= i and a nonzero pattern are written, and they are overwritten, not
    // added to. The rest of Jq and Jp keeps what the caller had there.
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            if (m.pattern[i][j] == 0)
                continue;
            double q_ij = 0, p_ij = 0;
            for (int s = 0; s < ns; s++) {
                const double *Li = &lever[((size_t)s * n + i) * 3], *Lj = &lever[((size_t)s * n + j) * 3];
                const double *Gj = &dForce[((size_t)s * n + j) * 3], *Tv = &axes[(size_t)s * 9];
                // Row i is the force's change projected on lever i; the change of the lever itself
                // is not included.
                q_ij += dot(Li, Gj);
                for (int a = 0; a < 3; a++) {
                    const double ui = Tv[0 * 3 + a] * Li[0] + Tv[1 * 3 + a] * Li[1] + Tv[2 * 3 + a] * Li[2];
                    const double uj = Tv[0 * 3 + a] * Lj[0] + Tv[1 * 3 + a] * Lj[1] + Tv[2 * 3 + a] * Lj[2];
                    // With k = 50, ui = 1 and uj = 0.5 this axis adds -25 to p_ij.
                    p_ij -= valueOf(m.spring[s].k[a]) * ui * uj;
                }
                const SpringDef &sp = m.spring[s];
                // The translational part is already summed, so a flag of zero leaves out the
                // torque alone.
                if (sp.rotOn == nullptr || *sp.rotOn == 0)
                    continue;
                // The torque on the held axes: -(cT r + kT r'), r turning with the relative rotation.
                const double *Wi = &turn[((size_t)s * n + i) * 3], *Wj = &turn[((size_t)s * n + j) * 3];
                for (int a = 0; a < 3; a++) {
                    const double ui = Tv[0 * 3 + a] * Wi[0] + Tv[1 * 3 + a] * Wi[1] + Tv[2 * 3 + a] * Wi[2];
                    const double uj = Tv[0 * 3 + a] * Wj[0] + Tv[1 * 3 + a] * Wj[1] + Tv[2 * 3 + a] * Wj[2];
                    // cT goes with the angle and kT with its rate, both through the same pair of
                    // angular levers.
                    q_ij -= valueOf(sp.cT[a]) * ui * uj;
                    p_ij -= valueOf(sp.kT[a]) * ui * uj;
                }
            }
            Jq[i * stride + j] = q_ij;
            Jp[i * stride + j] = p_ij;
        }
}

} // namespace vq::mbt
