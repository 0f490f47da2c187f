// kinds.h — a multibody axle kind as the equation suite sees it: its data file on the default car,
// its record and C entry points, and what is known of its equations apart from the code (the cells
// its sets write, the elimination order, the mirror image of each row, the loads and where they
// arrive, the blocks a zero pivot spoils); and the fixture that makes the kind's axle. Each kind's
// file (axle_eq/<kind>.cpp) gives its EqKind and the cases only that kind has.
#pragma once

#include "../link_axle_test_util.h"
#include "checks.h"

#include "MBTree.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace axleeq {

class AxleEq;

// The kind's C entry points on its record, untyped.
struct Entries {
    int (*make)(void *rec, int useLEIF);
    void (*mvKin)(void *rec);
    void (*mvDyn)(void *rec);
    void (*leifKin)(void *rec);
    void (*leifDyn)(void *rec, double dt, double c);
    void (*jacobian)(void *rec);
    int (*log)(const char *label, void *rec);
    int (*leifLog)(const char *label, void *rec);
    void (*frames)();
    void (*leifFrames)();
    vq::mbt::Model *(*table)(void *rec, int useLEIF, vq::mbt::Work **work);
};

// The entry points Susp_<Kind>_... on the record type ns::tSuspMBSModel, and ns::tableOf.
#define AXLE_EQ_ENTRIES(Kind, ns)                                                                                      \
    axleeq::Entries                                                                                                    \
    {                                                                                                                  \
        [](void *r, int s) { return Susp_##Kind##_Eq_New(static_cast<ns::tSuspMBSModel *>(r), s); },                   \
            [](void *r) { Susp_##Kind##_MV_Kin_Calc(static_cast<ns::tSuspMBSModel *>(r)); },                           \
            [](void *r) { Susp_##Kind##_MV_Dyn_Calc(static_cast<ns::tSuspMBSModel *>(r)); },                           \
            [](void *r) { Susp_##Kind##_LEIF_MS_Kin_Calc(static_cast<ns::tSuspMBSModel *>(r)); },                      \
            [](void *r, double dt, double c) {                                                                         \
                Susp_##Kind##_LEIF_MS_Dyn_Calc(static_cast<ns::tSuspMBSModel *>(r), dt, c);                            \
            },                                                                                                         \
            [](void *r) { Susp_##Kind##_LEIF_MS_Jacobi_Calc(static_cast<ns::tSuspMBSModel *>(r)); },                   \
            [](const char *l, void *r) { return Susp_##Kind##_Log_AnB(l, static_cast<ns::tSuspMBSModel *>(r)); },      \
            [](const char *l, void *r) { return Susp_##Kind##_LEIF_Log_AnB(l, static_cast<ns::tSuspMBSModel *>(r)); }, \
            Susp_##Kind##_MV_Fr1_Tr2Fr0_Calc, Susp_##Kind##_LEIF_MS_Fr1_Tr2Fr0_Calc,                                   \
            [](void *r, int s, vq::mbt::Work **w) { return ns::tableOf(static_cast<ns::tSuspMBSModel *>(r), s, w); }   \
    }

// The name, entry points and record of kind Kind (namespace ns), the record of model pointer model
// being the expression of.
#define AXLE_EQ_KIND(Kind, ns, of) \
    .name = #Kind, .eq = AXLE_EQ_ENTRIES(Kind, ns), .record = [](void *model) -> void * { return of; }

using Rows = std::vector<std::pair<int, double>>; // rows of B with their values

// A load on the quiet axle (rates, weights and every force zero) and the rows of B it reaches, in
// the explicit set or the LEIF set (dt 0): rows with their values, rows that are merely not zero,
// rows not looked at; every other row exactly 0. With moving, the accelerations are nonzero in
// exactly those rows.
struct LoadCase {
    const char *what;
    std::function<void(AxleEq &)> set;
    std::function<Rows(AxleEq &)> rows;
    std::set<int> nonzero = {}, unchecked = {}, moving = {};
    bool leif = false;
};

// Bodies made massless at a state (seed): the rows whose accelerations then fail (the others stay
// finite, and B everywhere); zeroPivot >= 0 names a diagonal cell of A that is then zero.
struct PivotCase {
    const char *what;
    bool leif;
    unsigned seed;
    std::function<void(AxleEq &)> spoil;
    std::set<int> failing;
    int zeroPivot = -1;
};

// One kind: how the suite makes and reaches it, and what is known of its equations.
struct EqKind {
    // The kind (its C name, its file of the chassis test data), its entry points and its record
    // behind the framework's model pointer; on the front or the rear axle, its spring's length, the
    // maps it is made with.
    const char *name;
    Entries eq;
    void *(*record)(void *model);
    bool front;
    const char *springL0;
    std::vector<std::string> coarseMaps;
    tBushing *(*bushingAt)(void *rec, int i) = nullptr; // in the kind's order (null: the frame's)
    const int *mvToLeif = nullptr;                      // the kind's own map (null: from the tables)
    // The amplitude of a random state's coordinate at explicit row i.
    double (*amplitude)(int i);
    // The steering rack's travel and speed in the record (null: none; the records carry them in),
    // and the amplitude of its speed in a random state (its travel's is 0.01 m).
    std::pair<double *, double *> (*rack)(AxleEq &) = nullptr;
    double rackSpeedAmplitude = 0;
    // The numbers of cells transcribed below: the explicit set's, the LEIF set's and those of its
    // with a mass term (0: not counted).
    struct {
        size_t mv, leif, leifMass;
    } counts = {};

    // The explicit set: its nonzero cells by hand (empty: not transcribed), cells it writes as
    // zeros, and per root the first of its three translations' rows with the mass on them.
    Cells mvCells = {};
    Cells mvZeros = {};
    struct RootMass {
        int row;
        double mass, tol;
    };
    std::function<std::vector<RootMass>(AxleEq &)> rootMasses = {};
    int mvDivideLastPivot = -1; // -1: not looked at
    // The LEIF set: its pattern by hand, the cells with a mass term by hand (empty: the explicit
    // set's moved), the elimination order (empty: any), the solver, the last pivot; the cells the
    // factor fills (empty: with fillIsPattern the pattern's, and with mvFillIsPattern the explicit
    // set's factor keeps its pattern too), the factor's cells below the diagonal (-1: not counted),
    // whether the pattern is the same with the stabilizer links on the carriers.
    Cells leifCells;
    Cells leifMass = {};
    std::vector<int> order = {};
    int solver = -1; // vq::mbt::Solver, -1: not looked at
    int divideLastPivot = -1;
    bool fillIsPattern = true;
    bool mvFillIsPattern = false;
    Cells fill = {};
    int factorCells = -1;
    bool samePatternOnCarrier = false;

    // Mirror images of the LEIF rows and their signs (a translation along y and the rotations about
    // x and z change sign; 0: not compared), the left side's rows; sides apart: no LEIF cell joins
    // the two sides.
    int (*twin)(int) = nullptr;
    int (*sign)(int) = nullptr;
    bool (*left)(int) = nullptr;
    bool sidesApart = false;
    // The bushings on the translations of LEIF rows 0 to 2 at the design position (their axes those
    // of the vehicle there): the diagonal is minus their sums.
    std::function<std::vector<const tBushing *>(AxleEq &)> translationBushings = {};
    // The kind's torsion springs' damping set to their stiffness.
    std::function<void(AxleEq &)> torsionDampingLikeStiffness = {};

    // The Jacobian is its rule on the bushings' points (pairs: null the frame's list) and torsions;
    // the keys that put the stabilizer links on the carriers (empty: no such variant).
    bool jacobianByRule = false;
    std::function<std::vector<BushingPair>(AxleEq &)> pairs = {};
    std::function<std::vector<Torsion>(AxleEq &)> torsions = {};
    std::vector<std::string> onCarrierKeys = {};

    // Before the explicit and the LEIF set are compared (the state and loads set): the kind's own
    // inputs; after the explicit step, what the LEIF set's B adds in an explicit row (a bar torque
    // taken about another axis: the accelerations are then compared without it).
    std::function<void(AxleEq &)> prepareReordered = {};
    std::function<std::function<double(int)>(AxleEq &)> extraB = {};

    // What makes the axle quiet beyond the frame's forces; the load cases; the zero pivots.
    std::function<void(AxleEq &)> quiet = {};
    std::vector<LoadCase> loads = {};
    std::vector<PivotCase> pivots = {};
};

// The roots of the two sides' trees at rows 0 and 6 with the mass of each side's bodies.
inline std::vector<EqKind::RootMass> sideRoots(const std::function<std::vector<const tBdy *>(int side)> &bodies)
{
    std::vector<EqKind::RootMass> roots;
    for (int s = 0; s < 2; s++) {
        double sum = 0;
        for (const tBdy *b : bodies(s))
            sum += b->mass;
        roots.push_back({6 * s, sum, 1e-12 * sum});
    }
    return roots;
}

// Two sides mirrored in the LEIF rows: the left side's roots 0 to R - 1 and its other rows 2 R to
// Last, the right side's roots R to 2 R - 1 and its other rows after Last in the same order; the
// left rows' mirror signs.
template <int R, int Last, const int *LeftSigns> struct MirroredSides {
    static constexpr int others = Last - 2 * R + 1;
    static int twin(int i) { return i < R ? i + R : i < 2 * R ? i - R : i <= Last ? i + others : i - others; }
    static bool left(int i) { return i < R || (i >= 2 * R && i <= Last); }
    static int sign(int i) { return LeftSigns[left(i) ? i : twin(i)]; }
};

// The cells of the left side's rows (row, column ranges) and their mirror images.
inline Cells mirroredCells(const std::vector<std::pair<int, Ranges>> &left, int (*twin)(int))
{
    Cells cells;
    for (const auto &[row, cols] : left)
        for (const auto &[from, to] : cols)
            for (int c = from; c <= to; c++) {
                cells.insert({row, c});
                cells.insert({twin(row), twin(c)});
            }
    return cells;
}

// The keys that put the wishbone kinds' stabilizer links on the carriers (their maps over less
// travel).
inline const std::vector<std::string> kWishboneLinksOnCarrier = {"Cfg.qComp_max=0.05", "Cfg.qSteer_max=0.02",
                                                                 "StabiLink.BushFrcOnWC=1"};

// The equations do not need fine maps: the axles are made faster with few nodes.
inline const std::vector<std::string> kCoarseMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_Frc=3"};
inline const std::vector<std::string> kCoarseSteerMaps = {"Cfg.nSteps_qComp=3", "Cfg.nSteps_qSteer=3",
                                                          "Cfg.nSteps_Frc=3"};

// A kind's record in a case, and its bushing i by the kind's own order.
template <class R> R &recordIn(AxleEq &f);
template <class R, tBushing *(*At)(R *, int)> tBushing *bushingIn(void *rec, int i)
{
    return At(static_cast<R *>(rec), i);
}

// The explicit cells of a link axle's sides in index order: side s's carrier at rows 6 s to 6 s + 5
// (translations on the diagonal only, rotations full and with every translation but z against the
// rotation about z), each of its links (rows) with the carrier's six coordinates and itself, its
// stabilizer half (bar, link x, link y) the bar with its link.
inline Cells linkAxleCells(const std::function<std::vector<std::vector<int>>(int)> &links,
                           const std::function<std::array<int, 3>(int)> &stabilizer)
{
    Cells cells;
    auto add = [&](int row, const std::vector<int> &cols) {
        for (int c : cols)
            cells.insert({row, c});
    };
    for (int s = 0; s < 2; s++) {
        const int o = 6 * s;
        add(o + 0, {o});
        add(o + 1, {o + 1});
        add(o + 2, {o + 2});
        add(o + 3, {o, o + 1, o + 2, o + 3});
        add(o + 4, {o, o + 1, o + 2, o + 3, o + 4});
        add(o + 5, {o, o + 1, o + 3, o + 4, o + 5});
        for (const std::vector<int> &rows : links(s))
            for (size_t k = 0; k < rows.size(); k++) {
                std::vector<int> c = {o, o + 1, o + 2, o + 3, o + 4, o + 5};
                for (size_t j = 0; j <= k; j++)
                    c.push_back(rows[j]);
                add(rows[k], c);
            }
        const auto [bar, lx, ly] = stabilizer(s);
        add(bar, {bar});
        add(lx, {bar, lx});
        add(ly, {bar, lx, ly});
    }
    return cells;
}

// The axle of a kind made from its file with coarse maps, both equation sets made.
class AxleEq : public susptest::LinkAxleTest {
public:
    explicit AxleEq(const EqKind &kind) : LinkAxleTest(kind.name, kind.front, kind.springL0), kind(kind) {}

    void SetUp() override
    {
        LinkAxleTest::SetUp();
        make(kind.coarseMaps);
    }
    void make(const std::vector<std::string> &keys)
    {
        ASSERT_EQ(create(linkAxleCar(keys)), 0) << testing::PrintToString(problems());
        a = linkAxle();
        ASSERT_NE(a, nullptr);
        eqRecord = kind.record(model());
        ASSERT_EQ(kind.eq.make(eqRecord, 0), 0);
        ASSERT_EQ(kind.eq.make(eqRecord, 1), 0);
        mv = kind.eq.table(eqRecord, 0, &mvWork);
        leif = kind.eq.table(eqRecord, 1, &leifWork);
        ASSERT_NE(mv, nullptr);
        ASSERT_NE(leif, nullptr);
        n = mv->n;
        ASSERT_EQ(leif->n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                if (mv->coord[i].q == leif->coord[j].q)
                    ownMap[i] = j;
        toLeif = kind.mvToLeif != nullptr ? kind.mvToLeif : ownMap;
        memset(&L, 0, sizeof L);
        memset(&R, 0, sizeof R);
    }
    // The axle made again with the coarse maps and the keys.
    void remake(const std::vector<std::string> &keys = {})
    {
        resetAxle();
        otherKeys = !keys.empty();
        std::vector<std::string> all = kind.coarseMaps;
        all.insert(all.end(), keys.begin(), keys.end());
        make(all);
    }
    // body(onCarrier) on the data's axle, then where the kind has that variant again with the
    // stabilizer links on the carriers.
    void onEachLinkPartner(const std::function<void(int onCarrier)> &body)
    {
        const int variants = kind.onCarrierKeys.empty() ? 1 : 2;
        for (int onCarrier = 0; onCarrier < variants; onCarrier++) {
            SCOPED_TRACE(onCarrier ? "links on the carriers" : "the data's links");
            if (onCarrier) {
                remake(kind.onCarrierKeys);
                if (HasFatalFailure())
                    return;
            }
            body(onCarrier);
        }
    }
    template <class R> R &record() const { return *static_cast<R *>(eqRecord); }
    vq::linkaxle::tAxle &ax() const { return a->ax; }
    double A(int i, int j) const { return sym(a->ax.A, n, i, j); }
    tBushing *bushing(int i) const
    {
        return kind.bushingAt != nullptr ? kind.bushingAt(eqRecord, i) : a->bushings[i].b;
    }

    // A state away from the design position (explicit rows), rates too unless told otherwise; the
    // rack off its middle and moving.
    void randomState(unsigned seed, bool rates = true)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (int i = 0; i < n; i++) {
            const vq::mbt::Coord &c = mv->coord[i];
            *c.q = kind.amplitude(i) * u(rng);
            *c.qp = rates ? 0.5 * u(rng) : 0.0;
        }
        if (kind.rack != nullptr) {
            *kind.rack(*this).first = 0.01 * u(rng);
            *kind.rack(*this).second = rates ? kind.rackSpeedAmplitude * u(rng) : 0.0;
        }
    }
    void zeroState()
    {
        for (int i = 0; i < n; i++)
            *leif->coord[i].q = *leif->coord[i].qp = 0;
    }
    // One substep of the set with dt 0: kinematics, force elements, dynamics; nothing moves. The
    // records carry the rack's travel and rate in.
    void step(bool useLEIF)
    {
        if (kind.rack != nullptr) {
            L.qSteer = R.qSteer = *kind.rack(*this).first;
            L.qpSteer = R.qpSteer = *kind.rack(*this).second;
        }
        stepSet(useLEIF, L, R);
    }
    void kin(bool useLEIF) const { (useLEIF ? kind.eq.leifKin : kind.eq.mvKin)(eqRecord); }
    void dyn(bool useLEIF, double dt = 0) const
    {
        if (useLEIF)
            kind.eq.leifDyn(eqRecord, dt, a->ax.dano);
        else
            kind.eq.mvDyn(eqRecord);
    }
    void jacobian() const { kind.eq.jacobian(eqRecord); }
    std::vector<double> Jq() const { return std::vector<double>(a->ax.JacQ, a->ax.JacQ + n * n); }
    std::vector<double> Jp() const { return std::vector<double>(a->ax.JacQp, a->ax.JacQp + n * n); }
    // The LEIF cells as the table lists them; those the checks take: on the data's axle the
    // transcribed ones, on an axle made with other keys the table's.
    Cells tableCells() const { return cellsOf(*leif, false); }
    Cells leifCells() const { return otherKeys ? tableCells() : kind.leifCells; }
    // A characteristic's slope is what the rule takes: bushings with distinct damping.
    void distinctDamping() const
    {
        for (int i = 0; i < a->nBushings; i++)
            for (int k = 0; k < 3; k++)
                bushing(i)->k[k] = 300 + 100 * i + 40 * k;
    }
    // Rates, weights and every force zero (and in the LEIF set, which weighs the masses themselves,
    // the masses too).
    void quiet(bool useLEIF)
    {
        for (const vq::mbt::Model *t : {mv, leif})
            for (int k = 0; k < t->nMasses; k++) {
                tBdy *b = const_cast<tBdy *>(t->mass[k].body);
                b->weight = 0;
                if (useLEIF)
                    b->mass = 0;
            }
        for (vq::linkaxle::tSide &c : a->ax.S) {
            for (double *v :
                 {c.SpringFrc2WC, c.DamperFrc2WC, c.SpringFrc2WshLow, c.DamperFrc2WshLow, c.Whl.Frc, c.Whl.Trq})
                memset(v, 0, 3 * sizeof(double));
            c.Plung.Frc2Wheel = 0;
        }
        for (int i = 0; i < a->nBushings; i++) {
            tBushing *b = a->bushings[i].b;
            for (double *v : {b->FrcVhcl, b->TrqVhcl, b->Frc, b->Trq})
                memset(v, 0, 3 * sizeof(double));
        }
        a->ax.StabiBarTrq_y = 0;
        if (kind.quiet)
            kind.quiet(*this);
    }

    const EqKind &kind;
    bool otherKeys = false; // made with keys beyond the coarse maps
    int n = 0;              // the coordinates
    vq::linkaxle::LinkAxle *a = nullptr;
    void *eqRecord = nullptr; // the kind's record
    vq::mbt::Model *mv = nullptr, *leif = nullptr;
    vq::mbt::Work *mvWork = nullptr, *leifWork = nullptr;
    int ownMap[vq::mbt::MaxCoords] = {};
    const int *toLeif = nullptr;
    tSuspKnCIF L, R;
};

template <class R> R &recordIn(AxleEq &f)
{
    return f.record<R>();
}

// The eight kinds.
const EqKind &doubleWishboneEq();
const EqKind &doubleWishboneExtendEq();
const EqKind &fourLinkEq();
const EqKind &fourLinkExtendEq();
const EqKind &mcPhersonEq();
const EqKind &mcPhersonExtendEq();
const EqKind &twistBeamEq();
const EqKind &twistBeamExtendEq();

// A kind's own cases: the fixture on that kind.
template <const EqKind &(*Kind)()> class KindEq : public AxleEq {
public:
    KindEq() : AxleEq(Kind()) {}
};

} // namespace axleeq
