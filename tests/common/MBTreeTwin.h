// MBTreeTwin.h — a table of the multibody evaluator against its twin that takes the general way
// everywhere (Model::generalOnly): both bound to the same records, stepped from the same states
// (as found, at rest, random coordinates, rates and loads, a changed mass, all zero), and every
// result compared bit for bit: the frames' and points' outputs of the kinematics, the cells of A
// and B in the record, the accelerations, the right-hand side alone, the springs' Jacobians, the
// linear-implicit step and the frame pass on the derivative type.
#pragma once

#include "MBTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace mbtwin {

using namespace vq::mbt;

// Whether a table takes some shorter way at all (else its twin compares nothing new).
inline bool takesShorterWay(const Model &m)
{
    bool any = m.inPlace || m.coordsInPlace || m.foldWhole || (m.foldFirst == 7 && m.n > 7 && !m.generalOnly);
    for (int i = 0; i < m.nFrames; i++)
        any = any || m.shape[i] != ShapeGeneral || m.jointShape[i] != 0 || m.bare[i];
    return any;
}

// Values as they were written, each with where it came from.
struct Bits {
    std::vector<uint64_t> v;
    std::vector<std::string> where;
    void add(const std::string &what, const double *p, int n)
    {
        for (int k = 0; p != nullptr && k < n; k++) {
            uint64_t u;
            memcpy(&u, &p[k], sizeof u);
            v.push_back(u);
            where.push_back(what + "[" + std::to_string(k) + "]");
        }
    }
};

// The first value that differs, or "" when all agree bit for bit. An exact zero counts as one value
// whatever its sign: a shorter way that copies a parent's -0, or writes a constant 0 where the
// general way sums products with zeros, may give the other sign, which no later step turns into a
// different number (every sum with a number keeps that number, every product stays a zero).
inline std::string firstDifference(const Bits &fast, const Bits &general)
{
    if (fast.v.size() != general.v.size())
        return "the number of values";
    for (size_t k = 0; k < fast.v.size(); k++)
        if (fast.v[k] != general.v[k] && ((fast.v[k] | general.v[k]) << 1) != 0) {
            double a, b;
            memcpy(&a, &fast.v[k], sizeof a);
            memcpy(&b, &general.v[k], sizeof b);
            char text[96];
            snprintf(text, sizeof text, ": %.17g against %.17g", a, b);
            return fast.where[k] + text;
        }
    return "";
}

constexpr uint64_t kSentinel = 0x7ff4dead5eed0001ull; // a NaN no step writes

inline void plant(double *p, int n)
{
    for (int k = 0; k < n; k++)
        memcpy(&p[k], &kSentinel, sizeof kSentinel);
}

inline void kinematicsOutputs(const Model &m, Bits &b)
{
    for (int i = 0; i < m.nFrames; i++) {
        const FrameOut &o = m.frame[i].out;
        const std::string f = "frame " + std::to_string(i) + " ";
        b.add(f + "t_0", o.t_0, 3);
        b.add(f + "v_0", o.v_0, 3);
        b.add(f + "omega_0", o.omega_0, 3);
        b.add(f + "Tr2Fr0", o.Tr2Fr0 != nullptr ? &o.Tr2Fr0[0][0] : nullptr, 9);
    }
    for (int i = 0; i < m.nPoints; i++) {
        b.add(std::string("point ") + m.point[i].name + " pos", m.point[i].pos, 3);
        b.add(std::string("point ") + m.point[i].name + " vel", m.point[i].vel, 3);
    }
}

inline void dynamicsOutputs(const Model &m, int rc, Bits &b)
{
    const double code = rc;
    b.add("result", &code, 1);
    for (int i = 0; i < m.n; i++)
        b.add("A row " + std::to_string(i), &m.A[i * m.stride], m.stride);
    b.add("B", m.B, m.n);
    for (int i = 0; i < m.n; i++)
        b.add("qpp " + std::to_string(i), m.coord[i].qpp, 1);
    for (int i = 0; i < m.nFrames; i++) {
        b.add("frame " + std::to_string(i) + " a_0", m.frame[i].out.a_0, 3);
        b.add("frame " + std::to_string(i) + " alpha_0", m.frame[i].out.alpha_0, 3);
    }
    for (int i = 0; i < m.nPoints; i++)
        b.add(std::string("point ") + m.point[i].name + " acc", m.point[i].acc, 3);
}

// One table's step as a caller takes it, everything it writes.
struct Stepper {
    const Model &m;
    Work &w;
    Bits step(const Implicit *imp = nullptr, bool rhsOnly = false)
    {
        Bits b;
        kinematics(m, w);
        kinematicsOutputs(m, b);
        for (int i = 0; i < m.n; i++)
            plant(&m.A[i * m.stride], m.stride);
        plant(m.B, m.n);
        w.rhsOnly = rhsOnly;
        const int rc = imp != nullptr ? dynamics(m, w, *imp) : dynamics(m, w);
        w.rhsOnly = false;
        dynamicsOutputs(m, rc, b);
        return b;
    }
    Bits jacobians(std::vector<double> &Jq, std::vector<double> &Jp)
    {
        Jq.assign((size_t)m.n * m.n, 0.0);
        Jp.assign((size_t)m.n * m.n, 0.0);
        plant(Jq.data(), m.n * m.n);
        plant(Jp.data(), m.n * m.n);
        springJacobian(m, Jq.data(), Jp.data(), m.n);
        Bits b;
        b.add("Jq", Jq.data(), m.n * m.n);
        b.add("Jp", Jp.data(), m.n * m.n);
        return b;
    }
    Bits dualPass(int seeded)
    {
        std::vector<Dual> q(m.n), qp(m.n);
        for (int i = 0; i < m.n; i++) {
            q[i] = Dual(*m.coord[i].q, i == seeded ? 1.0 : 0.0);
            qp[i] = Dual(*m.coord[i].qp);
        }
        std::vector<FrameStateT<Dual>> fs(MaxFrames);
        framePass(m, q.data(), qp.data(), fs.data());
        Bits b;
        for (int i = 0; i < m.nFrames; i++) {
            const FrameStateT<Dual> &f = fs[i];
            const std::string at = "dual frame " + std::to_string(i) + " ";
            b.add(at + "R", &f.R[0][0].v, 18);
            b.add(at + "o v w ao alo", &f.o[0].v, 30);
            for (int j = 0; j < m.frame[i].nOwn; j++) {
                b.add(at + "Vo " + std::to_string(j), &f.Vo[j][0].v, 6);
                b.add(at + "W " + std::to_string(j), &f.W[j][0].v, 6);
            }
        }
        return b;
    }
};

// The table against its general twin at the states listed above; name in the messages. The
// records' coordinates, rates, loads and masses are as found afterwards.
inline void expectGeneralTwinAgrees(Model &m, const std::string &name)
{
    ASSERT_TRUE(m.final) << name;
    EXPECT_TRUE(takesShorterWay(m)) << name << " takes no shorter way";
    auto general = std::make_unique<Model>(m);
    general->generalOnly = true;
    void (*const watch)(Model &) = tableFinalized;
    tableFinalized = nullptr;
    ASSERT_EQ(finalize(*general), 0) << name;
    tableFinalized = watch;
    EXPECT_FALSE(takesShorterWay(*general)) << name;
    auto wFast = std::make_unique<Work>(), wGeneral = std::make_unique<Work>();
    wFast->reported = wGeneral->reported = true; // a non-finite step counts in the comparison alone
    Stepper fast{m, *wFast}, gen{*general, *wGeneral};

    const int n = m.n;
    std::vector<double> q0(n), qp0(n);
    for (int i = 0; i < n; i++) {
        q0[i] = *m.coord[i].q;
        qp0[i] = *m.coord[i].qp;
    }
    std::vector<double *> loads; // every load component the table reads
    for (int l = 0; l < m.nLoads; l++)
        for (const double *c : m.load[l].comp)
            if (c != nullptr)
                loads.push_back(const_cast<double *>(c));
    std::vector<double> loads0;
    for (double *c : loads)
        loads0.push_back(*c);
    tBdy *heavy = m.nMasses > 0 ? const_cast<tBdy *>(m.mass[0].body) : nullptr;
    const tBdy heavy0 = heavy != nullptr ? *heavy : tBdy{};

    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    const auto set = [&](const char *state) -> std::string {
        const std::string s = state;
        for (int i = 0; i < n; i++) {
            *m.coord[i].q = s == "zero" ? 0.0 : s == "random" ? q0[i] + 0.1 * u(rng) : q0[i];
            *m.coord[i].qp = s == "zero" || s == "at rest" ? 0.0 : s == "random" ? u(rng) : qp0[i];
        }
        for (size_t k = 0; k < loads.size(); k++)
            *loads[k] = s == "random" ? 200 * u(rng) : s == "zero" ? 0.0 : loads0[k];
        if (heavy != nullptr && s == "heavier")
            heavy->mass = 1.25 * heavy0.mass + 1; // the mass sums formed again
        return name + ", " + s;
    };
    for (const char *state : {"as found", "at rest", "random", "random", "random", "random", "heavier", "zero",
                              "random", "random", "random", "random"}) {
        const std::string at = set(state);
        EXPECT_EQ(firstDifference(fast.step(), gen.step()), "") << at;
        EXPECT_EQ(firstDifference(fast.step(nullptr, true), gen.step(nullptr, true)), "") << at << ", B alone";
        EXPECT_EQ(firstDifference(fast.dualPass(n - 1), gen.dualPass(n - 1)), "") << at << ", dual pass";
        if (m.nSprings == 0)
            continue;
        std::vector<double> Jq, Jp, Jq2, Jp2;
        EXPECT_EQ(firstDifference(fast.jacobians(Jq, Jp), gen.jacobians(Jq2, Jp2)), "") << at << ", Jacobians";
        for (double h : {0.0, 0.002}) {
            Implicit imp;
            imp.h = h;
            imp.Jq = Jq.data();
            imp.Jp = Jp.data();
            imp.stride = n;
            EXPECT_EQ(firstDifference(fast.step(&imp), gen.step(&imp)), "") << at << ", implicit at h " << h;
            EXPECT_EQ(firstDifference(fast.step(&imp, true), gen.step(&imp, true)), "")
                << at << ", implicit B alone at h " << h;
        }
    }
    for (int i = 0; i < n; i++) {
        *m.coord[i].q = q0[i];
        *m.coord[i].qp = qp0[i];
    }
    for (size_t k = 0; k < loads.size(); k++)
        *loads[k] = loads0[k];
    if (heavy != nullptr)
        *heavy = heavy0;
}

} // namespace mbtwin
