// MBTreeBuild.cpp — the multibody evaluator's tables: the builders that fill a table and check
// their capacities, and finalize(), which checks the table and derives the index arrays, the
// patterns, the store's cells, the factor's fill with its tape and the frames' shorter ways.
#include "MBTree.h"
#include "MBTreePriv.h"

#include "Log.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace vq::mbt {

using namespace detail;

namespace {

void fail(Model &m, const char *fmt, const char *what, int value)
{
    if (m.error[0] == 0)
        snprintf(m.error, sizeof m.error, fmt, what, value);
}

unsigned char jointShapeOf(const FrameDef &d)
{
    if (d.nTrans == 3 && d.nRot == 2 && d.rotAxis[0] == 0 && d.rotAxis[1] == 1 && d.childOffset == nullptr)
        return JointMount;
    if (isJoint<FixedJoint<3, 3, 2, 0, 1, false>>(d))
        return JointFree201;
    if (isJoint<FixedJoint<0, 3, 2, 1, 0, true>>(d))
        return JointTurn210;
    if (isJoint<FixedJoint<0, 2, 2, 0, 0, true>>(d))
        return JointTurn20;
    if (isJoint<FixedJoint<0, 2, 1, 0, 0, true>>(d))
        return JointTurn10;
    if (isJoint<FixedJoint<0, 1, 1, 0, 0, false>>(d))
        return JointTurn1;
    if (isJoint<FixedJoint<1, 0, 0, 0, 0, false>>(d))
        return JointSlide;
    return JointAny;
}

} // namespace

// ---- builders ------------------------------------------------------------------------------------

int addFrame(Model &m, const FrameDef &f)
{
    if (m.nFrames >= MaxFrames) {
        fail(m, "frames past the capacity of %s%d", "", MaxFrames);
        return -1;
    }
    m.frame[m.nFrames] = f;
    return m.nFrames++;
}

void addCoord(Model &m, int row, const Coord &c)
{
    if (row < 0 || row >= MaxCoords) {
        fail(m, "coordinate rows past the capacity of %s%d", "", MaxCoords);
        return;
    }
    m.coord[row] = c;
    if (row + 1 > m.n)
        m.n = row + 1;
}

void addMass(Model &m, const MassDef &d)
{
    if (m.nMasses >= MaxMasses) {
        fail(m, "masses past the capacity of %s%d", "", MaxMasses);
        return;
    }
    m.mass[m.nMasses++] = d;
}

void addMass(Model &m, int frame, const tBdy *body, const double *pos)
{
    MassDef d;
    d.frame = frame;
    d.body = body;
    d.pos = pos;
    d.weightPos = pos;
    addMass(m, d);
}

void addLoad(Model &m, const LoadDef &l)
{
    if (m.nLoads >= MaxLoads) {
        fail(m, "loads past the capacity of %s%d", "", MaxLoads);
        return;
    }
    m.load[m.nLoads++] = l;
}

void addZero(Model &m, int row, int col)
{
    if (m.nZeros >= MaxZeros) {
        fail(m, "zero cells past the capacity of %s%d", "", MaxZeros);
        return;
    }
    m.zero[m.nZeros][0] = row > col ? row : col;
    m.zero[m.nZeros][1] = row > col ? col : row;
    m.nZeros++;
}

int addPoint(Model &m, const PointDef &p)
{
    if (m.nPoints >= MaxPoints) {
        fail(m, "points past the capacity of %s%d", "", MaxPoints);
        return -1;
    }
    m.point[m.nPoints] = p;
    return m.nPoints++;
}

void addSpring(Model &m, const SpringDef &sp)
{
    if (m.nSprings >= MaxSprings) {
        fail(m, "springs past the capacity of %s%d", "", MaxSprings);
        return;
    }
    m.spring[m.nSprings++] = sp;
}

int findPoint(const Model &m, const char *name)
{
    for (int i = 0; name != nullptr && i < m.nPoints; i++)
        if (strcmp(m.point[i].name, name) == 0)
            return i;
    return -1;
}

void setOrder(Model &m, const int *order, int n)
{
    if (n > MaxCoords) {
        fail(m, "an order past the capacity of %s%d", "", MaxCoords);
        return;
    }
    for (int k = 0; k < n; k++)
        m.order[k] = order[k];
    m.orderSet = true;
}

LoadDef forceOf(int frame, const double *point, int axes, const double *x, const double *y, const double *z)
{
    LoadDef l;
    l.frame = frame;
    l.point = point;
    l.axes = axes;
    l.comp[0] = x;
    l.comp[1] = y;
    l.comp[2] = z;
    return l;
}

LoadDef forceAt(int frame, const double *point, int axes, const double *vec, double sign)
{
    LoadDef l = forceOf(frame, point, axes, vec, vec + 1, vec + 2);
    l.vec = vec;
    l.sign = sign;
    return l;
}

LoadDef torqueOf(int frame, int axes, const double *x, const double *y, const double *z)
{
    LoadDef l = forceOf(frame, nullptr, axes, x, y, z);
    l.kind = LoadKind::Torque;
    return l;
}

LoadDef torqueOn(int frame, int axes, const double *vec, double sign)
{
    LoadDef l = torqueOf(frame, axes, vec, vec + 1, vec + 2);
    l.vec = vec;
    l.sign = sign;
    return l;
}

LoadDef genForce(int row, const double *value, double sign)
{
    LoadDef l;
    l.kind = LoadKind::GenForce;
    l.coord = row;
    l.comp[0] = value;
    l.sign = sign;
    return l;
}

LoadDef forcePair(int frame, const double *point, int react, const double *reactPoint, int axes,
                  const double *const comp[3], double sign)
{
    LoadDef l = forceOf(frame, point, axes, comp[0], comp[1], comp[2]);
    l.kind = LoadKind::ForcePair;
    l.react = react;
    l.reactPoint = reactPoint;
    l.sign = sign;
    return l;
}

LoadDef torquePair(int frame, int react, int axes, const double *const comp[3], double sign)
{
    LoadDef l = torqueOf(frame, axes, comp[0], comp[1], comp[2]);
    l.kind = LoadKind::TorquePair;
    l.react = react;
    l.sign = sign;
    return l;
}

// ---- finalize ------------------------------------------------------------------------------------

namespace {

bool checkTable(Model &m)
{
    if (m.error[0] != 0)
        return false;
    if (m.A == nullptr || m.B == nullptr || m.n > m.stride) {
        snprintf(m.error, sizeof m.error, "%d coordinates need A and B with a row stride of at least %d", m.n, m.n);
        return false;
    }
    int used[MaxCoords] = {};
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &f = m.frame[i];
        if (f.parent != Ground && (f.parent < 0 || f.parent >= i)) {
            snprintf(m.error, sizeof m.error, "frame %d comes before its parent %d", i, f.parent);
            return false;
        }
        const int nOwn = f.kind == JointKind::General ? f.nTrans + f.nRot : f.kind == JointKind::Carrier ? 1 : 0;
        if (nOwn != f.nOwn || nOwn > MaxOwn ||
            (f.kind == JointKind::General && f.nTrans != 0 && f.nTrans != 1 && f.nTrans != 3) || f.nRot > 3) {
            snprintf(m.error, sizeof m.error, "frame %d: its joint does not match its %d coordinates", i, f.nOwn);
            return false;
        }
        if (f.kind == JointKind::Carrier &&
            (f.carrier.design == nullptr || f.carrier.disp == nullptr || f.carrier.R == nullptr ||
             f.carrier.trnDir == nullptr || f.carrier.rotDir == nullptr)) {
            snprintf(m.error, sizeof m.error, "frame %d: a carrier without its joint inputs", i);
            return false;
        }
        for (int j = 0; j < f.nOwn; j++) {
            const int r = f.coord[j];
            if (r < 0 || r >= m.n || used[r]++) {
                snprintf(m.error, sizeof m.error, "row %d used twice or out of range", r);
                return false;
            }
            m.coordFrame[r] = i;
        }
    }
    for (int r = 0; r < m.n; r++)
        if (!used[r] || m.coord[r].q == nullptr || m.coord[r].qp == nullptr || m.coord[r].qpp == nullptr) {
            snprintf(m.error, sizeof m.error, "row %d has no coordinate", r);
            return false;
        }
    for (int i = 0; i < m.nMasses; i++)
        if (m.mass[i].body == nullptr || m.mass[i].frame < 0 || m.mass[i].frame >= m.nFrames) {
            snprintf(m.error, sizeof m.error, "mass %d without its body or frame", i);
            return false;
        }
    for (int i = 0; i < m.nLoads; i++) {
        const LoadDef &l = m.load[i];
        const bool bad = l.kind == LoadKind::GenForce
                             ? (l.coord < 0 || l.coord >= m.n)
                             : (l.frame < 0 || l.frame >= m.nFrames || l.axes >= m.nFrames || l.react >= m.nFrames);
        if (bad) {
            snprintf(m.error, sizeof m.error, "load %d on a frame or row that does not exist", i);
            return false;
        }
    }
    for (int i = 0; i < m.nPoints; i++) {
        const PointDef &p = m.point[i];
        if (p.name == nullptr || p.name[0] == 0 || p.frame < 0 || p.frame >= m.nFrames) {
            snprintf(m.error, sizeof m.error, "point %d without a name or on a frame that does not exist", i);
            return false;
        }
        if (findPoint(m, p.name) != i) {
            snprintf(m.error, sizeof m.error, "point '%.100s' named twice", p.name);
            return false;
        }
    }
    for (int i = 0; i < m.nSprings; i++) {
        const SpringDef &sp = m.spring[i];
        if (sp.frame1 < Ground || sp.frame1 >= m.nFrames || sp.frame2 < Ground || sp.frame2 >= m.nFrames ||
            sp.frame1 == sp.frame2) {
            snprintf(m.error, sizeof m.error, "spring %d between frames that do not exist", i);
            return false;
        }
    }
    if (!m.orderSet)
        for (int k = 0; k < m.n; k++)
            m.order[k] = k;
    int seen[MaxCoords] = {};
    for (int k = 0; k < m.n; k++)
        if (m.order[k] < 0 || m.order[k] >= m.n || seen[m.order[k]]++ ||
            (m.solver == Solver::DenseLDLt && m.order[k] != k)) { // the dense kernel: natural order
            snprintf(m.error, sizeof m.error, "the solver order is no permutation of the %d rows", m.n);
            return false;
        }
    for (int z = 0; z < m.nZeros; z++)
        if (m.zero[z][0] >= m.n) {
            snprintf(m.error, sizeof m.error, "zero cell (%d, %d) outside the %d rows", m.zero[z][0], m.zero[z][1],
                     m.n);
            return false;
        }
    return true;
}

// Nearest coordinate above each row: the previous own coordinate, else the parent chain's last.
void deriveCoordParents(Model &m)
{
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &f = m.frame[i];
        int above = -1;
        for (int p = f.parent; p != Ground && above < 0; p = m.frame[p].parent)
            if (m.frame[p].nOwn > 0)
                above = m.frame[p].coord[m.frame[p].nOwn - 1];
        for (int j = 0; j < f.nOwn; j++) {
            m.coordParent[f.coord[j]] = j > 0 ? f.coord[j - 1] : above;
        }
    }
}

// The lower cells of A: each row with the coordinates on its path (the tree), and every pair of
// coordinates that move a spring's points.
void derivePattern(Model &m)
{
    const int n = m.n;
    memset(m.pattern, 0, sizeof m.pattern);
    for (int r = 0; r < n; r++)
        for (int c = r; c >= 0; c = m.coordParent[c]) {
            const int i = r > c ? r : c, j = r > c ? c : r;
            m.pattern[i][j] = PatternTree;
        }
    for (int s = 0; s < m.nSprings; s++) {
        bool moves[MaxCoords] = {};
        for (int f : {m.spring[s].frame1, m.spring[s].frame2})
            for (; f != Ground; f = m.frame[f].parent)
                for (int j = 0; j < m.frame[f].nOwn; j++)
                    moves[m.frame[f].coord[j]] = true;
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                if (moves[i] && moves[j])
                    m.pattern[i][j] |= PatternSpring;
    }
}

// Each frame's masses, in the table's order.
void deriveMassLists(Model &m)
{
    int nm = 0;
    for (int f = 0; f < m.nFrames; f++) {
        m.massStart[f] = nm;
        for (int i = 0; i < m.nMasses; i++)
            if (m.mass[i].frame == f)
                m.massList[nm++] = i;
    }
    m.massStart[m.nFrames] = nm;
}

// The cells the store rule writes, row by row.
void deriveStoreCells(Model &m)
{
    const int n = m.n;
    m.nCells = 0;
    for (int i = 0; i < n; i++) {
        m.cellRow[i] = m.nCells;
        for (int j = 0; j <= i; j++)
            if (m.store == Store::LeadingLower || m.pattern[i][j]) {
                m.cell[m.nCells][0] = (short)i;
                m.cell[m.nCells][1] = (short)j;
                m.cellPattern[m.nCells] = m.pattern[i][j];
                m.nCells++;
            }
    }
    m.cellRow[n] = m.nCells;
}

// Symbolic elimination in the order's positions: the factor's pattern, each position's columns
// and the later rows that hold it; U of the LU has the transposed pattern of L.
void deriveFill(Model &m)
{
    const int n = m.n;
    for (int k = 0; k < n; k++)
        m.pos[m.order[k]] = k;
    memset(m.fill, 0, sizeof m.fill);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (m.pattern[i][j]) {
                const int a = m.pos[i], b = m.pos[j];
                m.fill[a > b ? a : b][a > b ? b : a] = 1;
            }
    for (int k = 0; k < n; k++)
        for (int i = k + 1; i < n; i++)
            if (m.fill[i][k])
                for (int j = k + 1; j < i; j++)
                    if (m.fill[j][k])
                        m.fill[i][j] = 1;
    int p = 0, q = 0;
    for (int k = 0; k < n; k++) {
        m.rowStart[k] = p;
        for (int j = 0; j < k; j++)
            if (m.fill[k][j])
                m.rowCols[p++] = (short)j;
        m.colStart[k] = q;
        for (int i = k + 1; i < n; i++)
            if (m.fill[i][k])
                m.colRows[q++] = (short)i;
    }
    m.rowStart[n] = p;
    m.colStart[n] = q;
    memcpy(m.upStart, m.colStart, sizeof m.upStart);
    memcpy(m.upCols, m.colRows, sizeof m.upCols);
}

// The shared columns of each factor cell's two rows, and where each column entry sits in its row.
void deriveSharedColumns(Model &m)
{
    const int n = m.n;
    int t = 0;
    for (int k = 0; k < n; k++)
        for (int c = m.rowStart[k]; c < m.rowStart[k + 1]; c++) {
            const int j = m.rowCols[c];
            m.dotStart[c] = t;
            for (int pp = m.rowStart[j]; pp < m.rowStart[j + 1]; pp++)
                if (m.fill[k][m.rowCols[pp]])
                    m.dotCols[t++] = m.rowCols[pp];
        }
    m.dotStart[m.rowStart[n]] = t;
    for (int k = 0; k < n; k++)
        for (int c = m.colStart[k]; c < m.colStart[k + 1]; c++) {
            const int i = m.colRows[c];
            for (int pp = m.rowStart[i]; pp < m.rowStart[i + 1]; pp++)
                if (m.rowCols[pp] == k)
                    m.colCell[c] = pp;
        }
}

// The substitutions' factor cells with the columns they multiply: L's rows forward; backward U's
// rows (LU) or L's columns, L^T's rows (LDL^T).
void deriveSubstitutions(Model &m)
{
    const bool lu = m.solver == Solver::CroutLU;
    for (int k = 0; k < m.n; k++) {
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            m.luRow[pp][0] = (short)(k * MaxCoords + m.rowCols[pp]);
            m.luRow[pp][1] = m.rowCols[pp];
        }
        for (int pp = m.upStart[k]; pp < m.upStart[k + 1]; pp++) {
            m.luUpRow[pp][0] = (short)(lu ? k * MaxCoords + m.upCols[pp] : m.upCols[pp] * MaxCoords + k);
            m.luUpRow[pp][1] = m.upCols[pp];
        }
    }
}

// The factorisation's tape as it is written: steps (a factor cell and the cell of A it starts from)
// and their products.
struct TapeWriter {
    Model &m;
    int st = 0, pr = 0;
    void product(int x, int y)
    {
        m.luProd[pr][0] = (short)x;
        m.luProd[pr][1] = (short)y;
        pr++;
    }
    void step(int i, int j)
    {
        m.luStep[st].dst = (short)(i * MaxCoords + j);
        const int oi = m.order[i], oj = m.order[j];
        m.luStep[st].src = (short)(oi * MaxCoords + oj);
        m.luStep[st].srcLower = (short)(oi > oj ? oi * MaxCoords + oj : oj * MaxCoords + oi);
        m.luStep[st].prodEnd = pr;
        st++;
    }
};

// LDL^T's tape, in the order ldlt() takes the cells: per pivot its diagonal (no products), then
// L's row: cell (k, j) with its products L(j, l) v(l) over the shared columns l; src holds the
// column j.
void deriveLdltTape(Model &m)
{
    TapeWriter w{m};
    for (int k = 0; k < m.n; k++) {
        m.luStart[k] = w.st;
        w.step(k, k);
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            const int j = m.rowCols[pp];
            for (int tt = m.dotStart[pp]; tt < m.dotStart[pp + 1]; tt++)
                w.product(j * MaxCoords + m.dotCols[tt], m.dotCols[tt]);
            w.step(k, j);
            m.luStep[w.st - 1].src = (short)j;
        }
        m.luUp[k] = w.st;
    }
    m.luStart[m.n] = w.st;
}

// Crout LU's tape, in the order croutLU() takes the cells: per pivot the diagonal, L's column,
// then U's row, each cell with its products over the columns its two rows share.
void deriveLuTape(Model &m)
{
    TapeWriter w{m};
    for (int k = 0; k < m.n; k++) {
        m.luStart[k] = w.st;
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            const int l = m.rowCols[pp];
            w.product(k * MaxCoords + l, l * MaxCoords + k);
        }
        w.step(k, k);
        for (int c = m.colStart[k]; c < m.colStart[k + 1]; c++) {
            const int i = m.colRows[c], cc = m.colCell[c];
            for (int tt = m.dotStart[cc]; tt < m.dotStart[cc + 1]; tt++)
                w.product(i * MaxCoords + m.dotCols[tt], m.dotCols[tt] * MaxCoords + k);
            w.step(i, k);
        }
        m.luUp[k] = w.st;
        for (int c = m.upStart[k]; c < m.upStart[k + 1]; c++) {
            const int j = m.upCols[c], cc = m.colCell[c];
            for (int tt = m.dotStart[cc]; tt < m.dotStart[cc + 1]; tt++)
                w.product(k * MaxCoords + m.dotCols[tt], m.dotCols[tt] * MaxCoords + j);
            w.step(k, j);
        }
    }
    m.luStart[m.n] = w.st;
}

// The tree's index arrays, the pattern of A and the cells the store writes, then the factor's
// fill in the solver's order with the tape its kernel follows.
void derive(Model &m)
{
    deriveCoordParents(m);
    derivePattern(m);
    deriveMassLists(m);
    deriveStoreCells(m);
    deriveFill(m);
    deriveSharedColumns(m);
    deriveSubstitutions(m);
    if (m.solver == Solver::CroutLU)
        deriveLuTape(m);
    else
        deriveLdltTape(m);
}

// The offsets (row stride MaxCoords) of the cells rowsOfGeneral() writes through its tape, frame by
// frame in its order: per own row its own columns at or left of it, then each ancestor's columns
// up to a free root left of the diagonal, which it writes apart.
void deriveRowTape(Model &m)
{
    int t = 0;
    const auto put = [&](int r, int col) {
        m.rowTape[t++] = (short)(r >= col ? r * MaxCoords + col : col * MaxCoords + r);
    };
    for (int i = 0; i < m.nFrames; i++) {
        m.rowTapeStart[i] = t;
        const FrameDef &d = m.frame[i];
        if (m.shape[i] == ShapeFreeRoot || m.shape[i] == ShapeOnFreeRoot)
            continue;
        for (int jr = 0; jr < d.nOwn; jr++) {
            const int r = d.coord[jr];
            for (int js = 0; js <= jr; js++)
                put(r, d.coord[js]);
            for (int cur = i; m.frame[cur].parent != Ground;) {
                const int p = m.frame[cur].parent;
                if (m.shape[p] == ShapeFreeRoot && m.lastRow[p] < r)
                    break;
                for (int js = 0; js < m.frame[p].nOwn; js++)
                    put(r, m.frame[p].coord[js]);
                cur = p;
            }
        }
    }
    m.rowTapeStart[m.nFrames] = t;
}

// The dense kernel's folded rows: from the last row back, each that is the only coordinate of a
// frame carrying no coordinates below it and that no later row couples with; at least one row stays
// in the leading block.
void deriveFold(Model &m)
{
    const int n = m.n;
    m.foldFirst = n;
    m.foldWhole = false;
    m.inPlace = false;
    if (m.solver != Solver::DenseLDLt)
        return;
    bool carries[MaxFrames] = {}; // a frame with coordinates somewhere below it
    for (int i = m.nFrames - 1; i >= 0; i--) {
        const int p = m.frame[i].parent;
        if (p != Ground && (m.frame[i].nOwn > 0 || carries[i]))
            carries[p] = true;
    }
    int p = n;
    while (p > 1) {
        const int k = p - 1, f = m.coordFrame[k];
        bool alone = m.frame[f].nOwn == 1 && !carries[f];
        for (int i = k + 1; i < n && alone; i++)
            alone = m.pattern[i][k] == 0;
        if (!alone)
            break;
        int end = -1;
        for (int j = 0; j < k; j++)
            if (m.pattern[k][j] != 0)
                end = j;
        m.foldEnd[k] = end;
        p = k;
    }
    m.inPlace = m.store == Store::LeadingLower;
    m.nClear = 0;
    for (int i = 0; i < n && m.inPlace; i++)
        for (int j = 0; j <= i; j++)
            if (m.pattern[i][j] == 0)
                m.clearCell[m.nClear++] = (short)(i * m.stride + j);
    m.foldFirst = p;
    m.foldWhole = p == 6 && p < n;
    for (int k = p; k < n && m.foldWhole; k++)
        m.foldWhole = m.foldEnd[k] == 5;
}

// The frames the passes take a shorter way (FrameShape).
void deriveShapes(Model &m)
{

    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        m.lastRow[i] = -1;
        for (int j = 0; j < d.nOwn; j++) {
            if (d.coord[j] > m.lastRow[i])
                m.lastRow[i] = d.coord[j];
            m.lowerOwn[i][j] = 0;
            for (int js = 0; js < d.nOwn; js++)
                if (d.coord[js] <= d.coord[j])
                    m.lowerOwn[i][j] |= (unsigned char)(1u << js);
        }
        unsigned char shape = ShapeGeneral;
        m.freeRootLayout[i] = 0;
        if (d.kind == JointKind::General && d.parent == Ground && d.nTrans == 3 && yawPitchRoll(d) &&
            d.jointPos == nullptr && d.childOffset == nullptr) {
            shape = ShapeFreeRoot;
            bool same = true;
            for (int j = 0; j < MaxOwn; j++)
                same = same && d.coord[j] == d.coord[0] + freeRootRank[1][j];
            m.freeRootLayout[i] = same ? 1 : 0;
        } else if (d.kind == JointKind::Carrier && d.parent != Ground)
            shape =
                m.shape[d.parent] == ShapeFreeRoot && m.lastRow[d.parent] < d.coord[0] ? ShapeOnFreeRoot : ShapeCarrier;
        else if (d.kind == JointKind::Fixed && d.parent != Ground && d.jointPos == nullptr && d.fixedR == nullptr)
            shape = ShapeRiding;
        m.shape[i] = shape;
        m.ownCellsByRow[i] = shape == ShapeFreeRoot;
        m.jointShape[i] = shape == ShapeGeneral ? jointShapeOf(d) : (unsigned char)JointAny;
        m.reversed[i] = d.kind == JointKind::General && yawPitchRoll(d);
    }
    // In place where the pass reads a row's coordinate and rate about twice or less (the free root
    // reads each once, a carrier its rate alone), else from a copy, which also keeps the rates for
    // the implicit step of a table with springs.
    int reads = 0;
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        if (m.shape[i] == ShapeFreeRoot)
            reads += 2 * d.nOwn;
        else if (d.kind == JointKind::Carrier)
            reads += 1;
        else if (d.kind == JointKind::General)
            reads += d.nTrans + 2 * d.nRot + d.nOwn; // compose() reads the rates again
    }
    m.coordsInPlace = m.nSprings == 0 && 2 * reads < 5 * m.n;
    // The forced zeros as offsets into the record's A where A is formed there, but for the cells
    // between a free root's translations in the car's order, which its rows write as zeros.
    m.nZeroCells = 0;
    for (int z = 0; z < m.nZeros && m.inPlace; z++) {
        const int row = m.zero[z][0], col = m.zero[z][1];
        bool written = false;
        for (int i = 0; i < m.nFrames && !written; i++) {
            const int base = m.frame[i].coord[0];
            written = m.shape[i] == ShapeFreeRoot && m.freeRootLayout[i] == 1 && row != col && row >= base &&
                      row < base + 3 && col >= base && col < base + 3;
        }
        if (!written)
            m.zeroCell[m.nZeroCells++] = (short)(row * m.stride + col);
    }
    for (int i = 0; i < m.nFrames; i++) {
        m.bare[i] = false;
        if (m.shape[i] != ShapeRiding && !(m.shape[i] == ShapeGeneral && m.frame[i].nOwn == 0))
            continue;
        bool empty = true;
        for (int k = 0; k < m.nMasses && empty; k++)
            empty = m.mass[k].frame != i;
        for (int k = 0; k < m.nLoads && empty; k++)
            empty = m.load[k].kind == LoadKind::GenForce ||
                    (m.load[k].frame != i &&
                     !((m.load[k].kind == LoadKind::ForcePair || m.load[k].kind == LoadKind::TorquePair) &&
                       m.load[k].react == i));
        for (int k = i + 1; k < m.nFrames && empty; k++)
            empty = m.frame[k].parent != i;
        m.bare[i] = empty;
        if (empty && m.shape[i] == ShapeRiding)
            m.shape[i] = ShapeRidingEmpty;
    }
}

// The general way everywhere (Model::generalOnly): no frame shapes, no fixed joint shapes, nothing
// assembled in the record, no fixed sizes of the dense kernel.
void generalWaysOnly(Model &m)
{
    for (int i = 0; i < m.nFrames; i++) {
        m.shape[i] = ShapeGeneral;
        m.jointShape[i] = JointAny;
        m.freeRootLayout[i] = 0;
        m.bare[i] = false;
    }
    m.coordsInPlace = false;
    m.inPlace = false;
    m.nClear = 0;
    m.nZeroCells = 0;
    m.foldWhole = false;
}

} // namespace

void (*tableFinalized)(Model &m) = nullptr;

int finalize(Model &m)
{
    if (!checkTable(m)) {
        LogErrF(EC_Init, "Multibody table '%s': %s", m.name, m.error);
        m.final = false;
        return -1;
    }
    derive(m);
    deriveFold(m);
    deriveShapes(m);
    if (m.generalOnly)
        generalWaysOnly(m);
    deriveRowTape(m);
    m.anyAcc = false;
    for (int i = 0; i < m.nFrames; i++)
        m.anyAcc = m.anyAcc || m.frame[i].out.a_0 != nullptr || m.frame[i].out.alpha_0 != nullptr;
    for (int i = 0; i < m.nPoints; i++)
        m.anyAcc = m.anyAcc || m.point[i].acc != nullptr;
    m.final = true;
    if (tableFinalized != nullptr)
        tableFinalized(m);
    return 0;
}

} // namespace vq::mbt
