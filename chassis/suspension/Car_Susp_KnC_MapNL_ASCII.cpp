// Car_Susp_KnC_MapNL_ASCII.cpp — legacy kinematics-and-compliance mapping files: the line-oriented
// reading of factors, axle description, kinematics ("SKC") and compliance ("SCC") tables, and the
// models made from them: completeness and direction checks, the right wheel completed from the left,
// derived element lengths, equidistant splines for one "MapNL" instance per wheel, and constant
// compliance coefficients at the design position for one "CoeffConst" instance per wheel.
#include "Car_Susp_KnC_MapNL_ASCII.h"

#include "Log.h"
#include "MapData.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "SuspPriv.h"
#include "Susp_KnC_Com.h"
#include "Susp_KnC_Kin_MapNL.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

using namespace vq::susp;

namespace {

// ---- line reading (module state: reads must not overlap) --------------------------------------------

std::string LineBuf;
// Counts physical lines, so comment and blank lines that get_next_line skips are included and
// messages give the line an editor shows. run() sets it back to 0 for each file, and identify()
// uses it for its limit of 20 lines.
int LineNo = 0;

const char *const msgpre = "Suspension KnC";

constexpr int kMaxPoints = 500;  // values of an axis list
constexpr int kMaxColumns = 100; // columns of a quantity list
constexpr int kMaxIdentWord = 127;
constexpr int kMaxCellReports = 10; // missing kinematics cells told per side
// Every grid cell must be given by a data row of at least this many bytes, so a grid larger than
// the file can fill is refused before its tables are made.
constexpr long kMinRowBytes = 8;

// Codes 9 to 13 include the carriage return, so a line that holds nothing but the end of a CRLF
// pair counts as blank.
bool isBlank(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// ---- numbers and words as the format reads them ------------------------------------------------------

// A value word that is not a number counts as 0.
double number(const std::string &w)
{
    return strtod(w.c_str(), nullptr);
}

// An integer in base 10 (0 when the word is none), limited to the range of int.
int integer(const std::string &w)
{
    // Text after the leading digits is ignored: "2.7" reads as 2. An index word that is no number
    // reads as 0 and so addresses the first point.
    const long v = strtol(w.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Words of a data line: separated by blanks, tabs, ";", ",", line feeds and carriage returns.
std::vector<std::string> lineWords(const char *line)
{
    // A run of separators counts as one, so "1;;2" gives two words, not three. An empty column
    // therefore can't be expressed by leaving it out; the values behind it would move one column
    // to the left.
    std::vector<std::string> words;
    const char *p = line;
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '\n' || c == '\r'; };
    for (;;) {
        while (*p != '\0' && sep(*p))
            p++;
        if (*p == '\0')
            return words;
        const char *w = p;
        while (*p != '\0' && !sep(*p))
            p++;
        words.emplace_back(w, (size_t)(p - w));
    }
}

// A pattern line "<literal> %lg ..." from the first column: blanks match any run of white space.
bool matchPattern(const char *line, const char *literal, int n, double *out)
{
    // The literal is compared as a prefix and the number must follow it, so "Factors.lDamper 2"
    // fails against "Factors.lDamp" because "er 2" is no number. Only white space may stand
    // between the numbers: "0.3, -1 0" doesn't match. On false, out may already hold the numbers
    // read before the mismatch.
    const size_t L = strlen(literal);
    if (strncmp(line, literal, L) != 0)
        return false;
    const char *p = line + L;
    for (int k = 0; k < n; k++) {
        char *end = nullptr;
        const double v = strtod(p, &end); // skips white space itself
        if (end == p)
            return false;
        out[k] = v;
        p = end;
    }
    return true;
}

// ---- the reader's state -------------------------------------------------------------------------------

// Factor slots: the ten quantities, then the rack travel, the force and the torque.
enum { F_tx = 0, F_ty, F_tz, F_rx, F_ry, F_rz, F_lSpring, F_lDamp, F_lBump, F_lStabi, F_track, F_Force, F_Torque, F_n };

// None stands for "not read yet" in these enums; the tables aren't built while the axle position
// is None, and the kinematics tables wait for axle type and input as well.
enum class Axle { None, Front, Rear };
enum class AxleKind { None, Dependent, Independent };
// The Linear kinds pass the reading, but kinModel makes models for Spline and Spline2D only and
// refuses the others.
enum class KinKind { None, Linear, Linear2D, Spline, Spline2D };
enum class Input { None, Left, LeftRight }; // compliance: Left or LeftLeft2right

// The columns of a quantity list: what each column holds and its factor at the time of the list.
struct Columns {
    // Set by the first list that has columns; later lists are then passed over.
    bool known = false;
    int n = 0;
    int qty[kMaxColumns];
    // Taken from the reader's factors when the list is read, so a "Factors" line further down
    // doesn't change the columns.
    double fac[kMaxColumns];
    // The inverse of the column list: the column of a quantity, or -1 when the file has none. If a
    // quantity is listed twice, the later column is used.
    int colOf[10];
    Columns() { std::fill(colOf, colOf + 10, -1); }
};

// One table of a wheel: n1 x n2 points of nz values with a hit count per point (or per value).
struct Table {
    // The first axis is the wheel's own tz. The second is the rack travel on a front axle, the
    // opposite wheel's tz on a rear axle with two-dimensional data, and the single value 0
    // otherwise.
    int n1 = 0, n2 = 0, nz = 0;
    std::vector<double> x1, x2;
    std::vector<float> v;
    std::vector<int> hits;
    // Gives the table its axes and zeroes values and counts. The kinematics use 10 values and one
    // count per point. The compliance splits this: its value tables have 6 values and no counts,
    // and a separate table per side has no values but 6 counts per point, one for each load.
    void make(const std::vector<double> &a1, const std::vector<double> &a2, int comps, int hitsPerPoint)
    {
        x1 = a1;
        x2 = a2;
        n1 = (int)a1.size();
        n2 = (int)a2.size();
        nz = comps;
        // Starting from 0 matters for quantities without a column: they keep 0 until deriveLengths
        // fills the element lengths.
        v.assign((size_t)n1 * (size_t)n2 * (size_t)nz, 0.0f);
        hits.assign((size_t)n1 * (size_t)n2 * (size_t)hitsPerPoint, 0);
    }
    // Row by row, with the values of a point side by side: for n2 = 3 and nz = 10, point (2, 1)
    // starts at (2 * 3 + 1) * 10 = 70. The indices aren't tested here, so those from the file must
    // pass inside() first.
    float *at(int i, int j) { return &v[((size_t)i * (size_t)n2 + (size_t)j) * (size_t)nz]; }
    const float *at(int i, int j) const { return &v[((size_t)i * (size_t)n2 + (size_t)j) * (size_t)nz]; }
    bool inside(int i, int j) const { return i >= 0 && i < n1 && j >= 0 && j < n2; }
};

// The length coefficients a + b tz + c x2 of spring, damper, buffer and stabilizer of one side; a
// length without them follows tz.
struct LengthCoeff {
    // Tells a line that was read from one that is absent, since three zeros are a valid line.
    bool given = false;
    double a = 0, b = 0, c = 0;
};

// Five characters each, which comLine relies on when it splits a word such as "SCCFxLeft" into
// load and side.
const char *const kLoadWords[6] = {"SCCFx", "SCCFy", "SCCFz", "SCCTx", "SCCTy", "SCCTz"};
const int kLoadWrench[6] = {0, 1, 2, 3, 4, 5}; // the wrench column of each load

// Reads one mapping file and adds its models to the axle. run() checks the identification, passes
// the lines one by one to line(), which fills factors, axes and tables, and then calls models().
// Errors take two ways: a method that returns false ends the read at once, while rowErrors_ and
// failed_ let it go on, so that further errors are logged too, and make models() fail.
class MappingReader {
public:
    // Factors start at 1, so a file without "Factors" lines is taken as it stands.
    MappingReader(tInfos *inf, tSuspAxle *axle, const char *fileName)
        : inf_(inf), axle_(axle), file_(fileName != nullptr ? fileName : "")
    {
        for (double &f : fac_)
            f = 1.0;
    }

    // 0 when the models were added; -1 on errors of path, data or models, -2 for a wrong
    // identification word, -3 for an unsupported version.
    int run();

private:
    // first half: the file
    int identify(FILE *fp);
    bool line(const char *text);
    bool patternLine(const char *text);
    bool kinLine(const std::vector<std::string> &w);
    bool comLine(const std::vector<std::string> &w);
    bool quantities(const std::vector<std::string> &w, Columns &cols, bool complianceOnly);
    bool axisList(const std::vector<std::string> &w, const char *name, int factor, std::vector<double> &list);
    bool buildKin(bool &built);
    bool buildCom();
    bool gridFits(int n1, int n2, const char *what);
    void kinRow(const std::vector<std::string> &w, int side);
    void kinOffset(const std::vector<std::string> &w, int side);
    void comRow(const std::vector<std::string> &w, int load, int side);
    bool missingIndices(const std::vector<std::string> &w);
    // second half: the models
    int models();
    bool kinHits(int side);
    void mirrorRight();
    bool rightColumnsTakeSplines();
    void deriveLengths(Table &t, int side);
    bool directions(Table &t, const char *sideName);
    bool splines(int side);
    bool comChecks();
    void coefficients(double own[6][7], double opp[6][7]);
    bool kinModel();
    bool comModel(const double own[6][7], const double opp[6][7]);

    // Also false while the position is unknown, so callers that depend on a rear axle must have
    // ruled out Axle::None.
    bool front() const { return axle_pos_ == Axle::Front; }
    bool twoDKind() const { return kinKind_ == KinKind::Linear2D || kinKind_ == KinKind::Spline2D; }
    const char *axleText() const { return front() ? "front" : "rear"; }

    tInfos *inf_;
    tSuspAxle *axle_;
    std::string file_;
    // Stays 0 when the end of the file can't be sought; gridFits then refuses every grid.
    long fileSize_ = 0;
    bool failed_ = false; // an error was logged: the read fails at its end
    // Data rows or offset lines that were refused. Each was logged, and the reading went on.
    int rowErrors_ = 0;
    // The factors in force at the current line. Axis lists, column lists and length lines take
    // them when they are read; compliance rows look up the force and torque factors row by row. A
    // "Factors" line therefore belongs above the lines it shall scale.
    double fac_[F_n];
    LengthCoeff lengthCoeff_[2][4]; // [left, right][spring, damper, buffer, stabilizer]

    Axle axle_pos_ = Axle::None;
    AxleKind axleKind_ = AxleKind::None;
    // "DescrSystem FreeZXY" was read. models() refuses a file without it, as no other system is
    // supported.
    bool freeZXY_ = false;

    // kinematics
    KinKind kinKind_ = KinKind::None;
    Input kinInput_ = Input::None;
    bool kinKindGiven_ = false;
    Columns kinCols_;
    std::vector<double> ltz_, rtz_, track_;
    // Kept apart from the lists because a list without values also counts as defined; the
    // compliance lists go by being empty instead.
    bool hasLtz_ = false, hasRtz_ = false, hasTrack_ = false;
    bool kinBuilt_ = false;
    // Left and right wheel. With input Left the right table stays empty until mirrorRight makes
    // it.
    Table kin_[2];
    // Already scaled. Added when a row is stored, so an offset line acts on the rows after it.
    double offset_[2][10] = {};
    // Filled by splines(), one or the other per side. kinModel hands them over to the model
    // instances; until then they are freed with the reader.
    SplinePtr sp1_[2];
    Spline2DPtr sp2_[2];

    // compliance
    bool comKind_ = false;
    Input comInput_ = Input::None;
    bool comKindGiven_ = false;
    Columns comCols_;
    std::vector<double> cltz_, crtz_, ctrack_;
    bool comBuilt_ = false;
    // The entries for load 2 are left empty, so every loop over the loads has to skip that one
    // before it calls at().
    Table com_[2][6];  // [Left, Left2right][load]: tx .. rz
    Table comHits_[2]; // hit counts per load
    // Accepted rows per table, with which comChecks tells a block that is absent altogether from
    // one with gaps.
    int comRows_[2] = {0, 0};
};

// ---- first half: reading the file ----------------------------------------------------------------------

int MappingReader::identify(FILE *fp)
{
    for (;;) {
        const char *l = get_next_line(fp);
        if (l == nullptr || LineNo > 20) {
            LogErrF(EC_Init, "%s: Missing or wrong ident (file '%s')", "KnCMapping", file_.c_str());
            return -1;
        }
        // Must start in the first column. A line that doesn't fit the whole pattern is skipped,
        // not refused, and the search goes on.
        if (strncmp(l, "FileIdent", 9) != 0)
            continue;
        const char *p = l + 9;
        while (isBlank(*p))
            p++;
        const char *text = p;
        if (strncmp(p, "Velmotra-", 9) != 0)
            continue;
        p += 9;
        const char *w = p;
        while (*p != '\0' && !isBlank(*p))
            p++;
        const std::string word(w, (size_t)(p - w));
        while (isBlank(*p))
            p++;
        char *end = nullptr;
        const long version = strtol(p, &end, 10);
        if (word.empty() || end == p)
            continue; // not the identification pattern
        // Here the pattern is complete, so a foreign word is an error at once. Three words are
        // accepted, with versions 1 to 3 each.
        if (word.size() > (size_t)kMaxIdentWord ||
            (word != "KnCMapping" && word != "SuspMapping" && word != "ChassisMapping")) {
            LogErrF(EC_General, "Suspension Mapping with wrong FileIdent (got '%s', expected '%s')", text,
                    "Velmotra-KnCMapping 3");
            return -2;
        }
        if (version < 1 || version > 3) {
            // The version was read as a long; it is clipped so that the %d of the message gets an
            // int.
            LogErrF(EC_Init, "%s: Unsupported parameter version (got %d, expected %d)", "KnCMapping",
                    version > INT_MAX   ? INT_MAX
                    : version < INT_MIN ? INT_MIN
                                        : (int)version,
                    3);
            return -3;
        }
        return 0;
    }
}

bool MappingReader::patternLine(const char *text)
{
    // A group line sets several slots, -1 marking the unused ones, and the last line read wins.
    // "Factors.Length 0.001" followed by "Factors.lSpring 1" leaves tz at 0.001 and the spring
    // length at 1. The stabilizer isn't part of the length group; it has its own factor.
    static const struct {
        const char *literal;
        int slots[7];
    } factors[] = {
        {"Factors.Length", {F_tx, F_ty, F_tz, F_track, F_lSpring, F_lDamp, F_lBump}},
        {"Factors.Angle", {F_rx, F_ry, F_rz, -1, -1, -1, -1}},
        {"Factors.Stabi", {F_lStabi, -1, -1, -1, -1, -1, -1}},
        {"Factors.Force", {F_Force, -1, -1, -1, -1, -1, -1}},
        {"Factors.Torque", {F_Torque, -1, -1, -1, -1, -1, -1}},
        {"Factors.tx", {F_tx, -1, -1, -1, -1, -1, -1}},
        {"Factors.ty", {F_ty, -1, -1, -1, -1, -1, -1}},
        {"Factors.tz", {F_tz, -1, -1, -1, -1, -1, -1}},
        {"Factors.rx", {F_rx, -1, -1, -1, -1, -1, -1}},
        {"Factors.ry", {F_ry, -1, -1, -1, -1, -1, -1}},
        {"Factors.rz", {F_rz, -1, -1, -1, -1, -1, -1}},
        {"Factors.track", {F_track, -1, -1, -1, -1, -1, -1}},
        {"Factors.lSpring", {F_lSpring, -1, -1, -1, -1, -1, -1}},
        {"Factors.lShock", {F_lDamp, -1, -1, -1, -1, -1, -1}},
        {"Factors.lDamper", {F_lDamp, -1, -1, -1, -1, -1, -1}},
        {"Factors.lDamp", {F_lDamp, -1, -1, -1, -1, -1, -1}},
        {"Factors.lBump", {F_lBump, -1, -1, -1, -1, -1, -1}},
        {"Factors.lStabi", {F_lStabi, -1, -1, -1, -1, -1, -1}},
        {"Factors.aStabi", {F_lStabi, -1, -1, -1, -1, -1, -1}},
    };
    double v[3];
    for (const auto &f : factors)
        if (matchPattern(text, f.literal, 1, v)) {
            for (int s : f.slots)
                if (s >= 0)
                    fac_[s] = v[0];
            return true;
        }
    // Side and element index lengthCoeff_; the element order is spring, damper, buffer,
    // stabilizer.
    static const struct {
        const char *literal;
        int side, element, factor;
    } lengths[] = {
        {"SKCLeft.lSpring", 0, 0, F_lSpring}, {"SKCRight.lSpring", 1, 0, F_lSpring},
        {"SKCLeft.lShock", 0, 1, F_lDamp},    {"SKCLeft.lDamper", 0, 1, F_lDamp},
        {"SKCRight.lShock", 1, 1, F_lDamp},   {"SKCRight.lDamper", 1, 1, F_lDamp},
        {"SKCLeft.lBump", 0, 2, F_lBump},     {"SKCRight.lBump", 1, 2, F_lBump},
        {"SKCLeft.lStabi", 0, 3, F_lStabi},   {"SKCRight.lStabi", 1, 3, F_lStabi},
    };
    for (const auto &l : lengths)
        if (matchPattern(text, l.literal, 3, v)) {
            // Only the constant term takes the factor. The two slopes are used as written and
            // later multiply axis values that are scaled already.
            lengthCoeff_[l.side][l.element] = {true, v[0] * fac_[l.factor], v[1], v[2]};
            return true;
        }
    return false;
}

// "SKCQuantities" / "SCCQuantities": the column layout, accepted while none is known.
bool MappingReader::quantities(const std::vector<std::string> &w, Columns &cols, bool complianceOnly)
{
    if (cols.known)
        return true;
    const int n = (int)w.size() - 1;
    if (n > kMaxColumns) {
        LogErrF(EC_Init, "More than %d columns in %s (line %d, file '%s')", kMaxColumns, w[0].c_str(), LineNo,
                file_.c_str());
        return false;
    }
    // An empty list doesn't count, so a later one can still give the layout.
    if (n <= 0)
        return true;
    cols = Columns();
    cols.known = true;
    cols.n = n;
    for (int c = 0; c < n; c++) {
        // A name with a negative index keeps its place: its value must be present in the data rows
        // but isn't stored.
        int q = SuspMod_GetKinIndex(w[(size_t)c + 1].c_str());
        // the damper length has two more names here; "lBuf" is no name of this format
        if (w[(size_t)c + 1] == "lDamper")
            q = SuspKin_lDamp;
        else if (w[(size_t)c + 1] == "lBuf")
            q = -1;
        // Compliance tables hold the six values tx to rz, so the element lengths are turned into
        // unused columns.
        if (complianceOnly && q > SuspKin_rz)
            q = -1;
        cols.qty[c] = q;
        cols.fac[c] = q >= 0 ? fac_[q] : 0.0;
        if (q >= 0)
            cols.colOf[q] = c;
    }
    return true;
}

// An axis list: values times the factor; at most 500, strictly ascending for the kinematics.
bool MappingReader::axisList(const std::vector<std::string> &w, const char *name, int factor, std::vector<double> &list)
{
    // The second letter separates "SKC..." from "SCC..." names. Compliance lists aren't tested for
    // order.
    const bool kinematics = name[1] == 'K';
    list.clear();
    for (size_t k = 1; k < w.size(); k++) {
        if (list.size() >= (size_t)kMaxPoints) {
            LogErrF(EC_Init, "More than %d %s points (file '%s')", kMaxPoints, name, file_.c_str());
            return false;
        }
        // Scaled before the test, so "-50 0 50" with the factor 0.001 gives -0.05, 0, 0.05, while
        // a negative or zero factor makes an ascending list fail. Equal neighbours are refused
        // too.
        const double v = number(w[k]) * fac_[factor];
        if (kinematics && !list.empty() && !(v > list.back())) {
            LogErrF(EC_Init, "%s points not ascending (point %d, file '%s')", name, (int)list.size(), file_.c_str());
            return false;
        }
        list.push_back(v);
    }
    return true;
}

bool MappingReader::gridFits(int n1, int n2, const char *what)
{
    // A grid of 100 x 50 points needs a file of at least 40000 bytes. With at most 500 points per
    // axis the product stays at 250000 and can't overflow.
    if ((long)n1 * (long)n2 <= fileSize_ / kMinRowBytes)
        return true;
    LogErrF(EC_Init, "%s grid of %d x %d points larger than the data of file '%s'", what, n1, n2, file_.c_str());
    return false;
}

// The kinematics tables, once their axes are complete. false: the read fails at once.
bool MappingReader::buildKin(bool &built)
{
    built = false;
    // Not an error: kinLine drops the line and calls again at the next one. If the head never
    // becomes complete, models() reports the missing range.
    if (axle_pos_ == Axle::None || axleKind_ == AxleKind::None || kinInput_ == Input::None)
        return true;
    const bool left = kinInput_ == Input::Left;
    std::vector<double> a1 = ltz_, a2;
    std::vector<double> b1, b2;
    if (front()) {
        // A front axle needs at least two tz and two rack points. Unlike the rear cases below, a
        // failure here ends the read.
        if (CheckDim((int)ltz_.size(), (int)track_.size(), 2, "", file_.c_str()) < 0)
            return false;
        a2 = track_;
        b1 = left || rtz_.empty() ? ltz_ : rtz_; // a front file with one tz list serves both wheels
        b2 = track_;
    } else if (!twoDKind()) {
        // The -1 turns off the test of the second count, since there is no second axis. The single
        // 0 used instead lets the rest of the code treat the table as a grid with one column, and
        // the rows must give 0 as their second index.
        if (CheckDim((int)ltz_.size(), 0, -1, "", file_.c_str()) < 0) {
            failed_ = true;
            return true; // this line is dropped; the next one tries again
        }
        a2 = {0.0};
        b1 = left || rtz_.empty() ? ltz_ : rtz_;
        b2 = {0.0};
    } else {
        if (left && axleKind_ == AxleKind::Independent) {
            LogErrF(EC_Init, "Inconsistent K&C configuration: rear+left+independent (file '%s')", file_.c_str());
            return false;
        }
        // The retry on the next line can't save the read, because failed_ stays set; it lets
        // further messages appear.
        if (CheckDim((int)ltz_.size(), (int)rtz_.size(), 2, "", file_.c_str()) < 0) {
            failed_ = true;
            return true;
        }
        // Each table has its own wheel's tz first, so the two axes change places for the right
        // wheel. kinRow swaps the indices to match.
        a2 = rtz_;
        b1 = left ? ltz_ : rtz_;
        b2 = left ? rtz_ : ltz_;
    }
    if (!gridFits((int)a1.size(), (int)a2.size(), "Suspension kinematics"))
        return false;
    kin_[0].make(a1, a2, 10, 1);
    if (!left)
        kin_[1].make(b1, b2, 10, 1);
    kinBuilt_ = built = true;
    return true;
}

// The compliance tables, when the lists allow.
bool MappingReader::buildCom()
{
    // Returning true without tables means "not yet", as in buildKin; comChecks later names the
    // lists that are missing.
    if (axle_pos_ == Axle::None || cltz_.empty())
        return true;
    std::vector<double> a1 = cltz_, a2, b1 = cltz_, b2;
    if (front()) {
        if (crtz_.empty() || ctrack_.empty())
            return true;
        a2 = b2 = ctrack_;
    } else {
        if (crtz_.empty())
            return true;
        if (axleKind_ == AxleKind::Independent) {
            // The coefficients are taken from both tables at the index found on the left axis, so
            // the two axes must have the same number of points.
            if (comInput_ == Input::LeftRight && crtz_.size() != cltz_.size()) {
                LogErrF(EC_Init,
                        "Suspension comp. kinematics SCCltz and SCCrtz of different length (%d, %d points) "
                        "for input LeftLeft2right (file '%s')",
                        (int)cltz_.size(), (int)crtz_.size(), file_.c_str());
                return false;
            }
            a2 = b2 = {0.0};
            b1 = crtz_;
        } else {
            a2 = b2 = crtz_;
        }
    }
    if (!gridFits((int)a1.size(), (int)a2.size(), "Suspension comp. kinematics"))
        return false;
    // Values per load go into com_, while comHits_ holds the counts of the loads on the same axes.
    for (int l = 0; l < 6; l++) {
        if (l == 2)
            continue; // the format gives no Fz data
        com_[0][l].make(a1, a2, 6, 0);
        com_[1][l].make(b1, b2, 6, 0);
    }
    comHits_[0].make(a1, a2, 0, 6);
    comHits_[1].make(b1, b2, 0, 6);
    comBuilt_ = true;
    return true;
}

bool MappingReader::missingIndices(const std::vector<std::string> &w)
{
    // The keyword and two indices are the least a data row has. True means that the row was logged
    // and counted and the caller has to drop it.
    if (w.size() >= 3)
        return false;
    LogErrF(EC_Init, "Missing indices for %.63s (line %d, file '%s')", w[0].c_str(), LineNo, file_.c_str());
    rowErrors_++;
    return true;
}

void MappingReader::kinRow(const std::vector<std::string> &w, int side)
{
    if (missingIndices(w))
        return;
    const int i = integer(w[1]), j = integer(w[2]);
    Table &t = kin_[side];
    // The right wheel of a rear axle with two-dimensional data is given over (left tz, right tz).
    const bool swapped = side == 1 && !front() && twoDKind();
    // For example, "SKCRight 2 0 ..." on such an axle means left tz point 2 and right tz point 0,
    // and goes to cell (0, 2) of the right table.
    const int ci = swapped ? j : i, cj = swapped ? i : j;
    const char *word = side == 0 ? "SKCLeft" : "SKCRight";
    if (!t.inside(ci, cj)) {
        LogErrF(EC_Init, "Indices (%d, %d) out of range (0..%d, 0..%d) for suspension kinematics %s (file '%s')", ci,
                cj, t.n1 - 1, t.n2 - 1, word, file_.c_str());
        rowErrors_++;
        return;
    }
    // Surplus values at the end of a row are ignored; too few refuse the row.
    const int nValues = (int)w.size() - 3;
    if (nValues < kinCols_.n) {
        LogErrF(EC_Init, "Got %d of %d values for %s (%d, %d) (line %d, file '%s')", nValues, kinCols_.n, word, i, j,
                LineNo, file_.c_str());
        rowErrors_++;
        return;
    }
    int &hit = t.hits[(size_t)ci * (size_t)t.n2 + (size_t)cj];
    // The first row for a point stays and the repeated one is refused, so a count ends up as 0 or
    // 1.
    if (hit != 0) {
        LogErrF(EC_Init, "Suspension kinematics already set, %s (%d, %d) (file '%s')", word, i, j, file_.c_str());
        rowErrors_++;
        return;
    }
    float *cell = t.at(ci, cj);
    for (int q = 0; q < 10; q++) {
        // Looked up by quantity, not by column, so unknown columns are passed over and quantities
        // without a column keep their 0. The offset is added after the factor: 25 with the factor
        // 0.001 and an offset of 0.002 gives 0.027.
        const int c = kinCols_.colOf[q];
        if (c >= 0)
            cell[q] = (float)(number(w[(size_t)c + 3]) * kinCols_.fac[c] + offset_[side][q]);
    }
    hit = 1;
}

void MappingReader::kinOffset(const std::vector<std::string> &w, int side)
{
    // With input Left the right wheel is made from the left one, whose offset is already in the
    // values. The read goes on but fails at its end.
    if (side == 1 && kinInput_ == Input::Left) {
        LogErrF(EC_Init, "Keyword 'SKCRight.Offset' not allowed for selected SKCDataKind (line %d, file '%s')", LineNo,
                file_.c_str());
        failed_ = true;
        return;
    }
    // The values start at the third word; the second isn't looked at. The column list must have
    // been read before, since it tells which value belongs to which quantity.
    const int nValues = (int)w.size() - 2;
    if (nValues < kinCols_.n) {
        LogErrF(EC_Init, "Got %d of %d values for %s (line %d, file '%s')", nValues < 0 ? 0 : nValues, kinCols_.n,
                w[0].c_str(), LineNo, file_.c_str());
        rowErrors_++;
        return;
    }
    static const char *const suffix[10] = {".tx.Offset",   ".ty.Offset",   ".tz.Offset",     ".rx.Offset",
                                           ".ry.Offset",   ".rz.Offset",   ".Spring.Offset", ".Damp.Offset",
                                           ".Bump.Offset", ".Stabi.Offset"};
    const std::string pre = std::string(front() ? "Vhcl.AxleF" : "Vhcl.AxleR") + (side == 0 ? ".SKL" : ".SKR");
    for (int q = 0; q < 10; q++) {
        const int c = kinCols_.colOf[q];
        if (c < 0)
            continue;
        // The test run can shift a quantity further, for example with "Vhcl.AxleF.SKL.tz.Offset".
        // Its value is added without the file's factor, and it is looked up only for an offset
        // line and for quantities that have a column.
        const double run = SimCore.TestRun != nullptr ? iGetDblOpt(SimCore.TestRun, (pre + suffix[q]).c_str(), 0) : 0;
        offset_[side][q] = number(w[(size_t)c + 2]) * kinCols_.fac[c] + run;
    }
}

bool MappingReader::kinLine(const std::vector<std::string> &w)
{
    const std::string &w0 = w[0];
    if (w0 == "SKCQuantities")
        return quantities(w, kinCols_, false);
    if (w0 == "SKCDataKind") {
        // The first complete line holds; later ones are passed over without a message.
        if (kinKindGiven_)
            return true;
        // The kind is the third word and the input the fourth; the second isn't looked at.
        const std::string kind = w.size() > 2 ? w[2] : std::string();
        if (kind == "Linear")
            kinKind_ = KinKind::Linear;
        else if (kind == "Linear2D")
            kinKind_ = KinKind::Linear2D;
        else if (kind == "Spline" || kind == "Spline1D")
            kinKind_ = KinKind::Spline;
        else if (kind == "Spline2D")
            kinKind_ = KinKind::Spline2D;
        else {
            LogErrF(EC_Init, "Unknown SKCDataKind '%.63s' (file '%s')", kind.c_str(), file_.c_str());
            return false;
        }
        if (w.size() < 4)
            return true; // the kind stays; the line does not count as given
        if (w[3] == "Left")
            kinInput_ = Input::Left;
        else if (w[3] == "LeftRight")
            kinInput_ = Input::LeftRight;
        else {
            LogErrF(EC_Init, "Unknown SKCDataInput (file '%s')", file_.c_str());
            return false;
        }
        kinKindGiven_ = true;
        return true;
    }
    // Axis lists and data rows above the kind line are dropped without a message, so "SKCDataKind"
    // has to come before them. The column list is handled earlier and may stand above it.
    if (kinKind_ == KinKind::None)
        return true;
    if (!kinBuilt_) {
        if (w0 == "SKCtz") {
            // "SKCtz" stands for both wheels, so it is refused once either side has its own list,
            // and it blocks both for later lines.
            if (hasLtz_ || hasRtz_) {
                LogErrF(EC_Init,
                        hasLtz_ ? "SKCtz left already defined (line %d, file '%s')"
                                : "SKCtz right already defined (line %d, file '%s')",
                        LineNo, file_.c_str());
                return false;
            }
            hasLtz_ = hasRtz_ = true;
            if (!axisList(w, "SKCtz", F_tz, ltz_))
                return false;
            rtz_ = ltz_;
            return true;
        }
        const struct {
            const char *word;
            bool *has;
            std::vector<double> *list;
            int factor;
        } lists[3] = {{"SKCltz", &hasLtz_, &ltz_, F_tz},
                      {"SKCrtz", &hasRtz_, &rtz_, F_tz},
                      {"SKCtrack", &hasTrack_, &track_, F_track}};
        for (const auto &l : lists)
            if (w0 == l.word) {
                if (*l.has) {
                    LogErrF(EC_Init, "%s already defined (line %d, file '%s')", l.word, LineNo, file_.c_str());
                    return false;
                }
                *l.has = true;
                return axisList(w, l.word, l.factor, *l.list);
            }
        // The first line that is no axis list closes the head and builds the tables. Afterwards an
        // axis line ends in the warning for unknown lines below.
        bool built = false;
        if (!buildKin(built))
            return false;
        if (!built)
            return true;
    }
    if (w0 == "SKCLeft.Offset" || w0 == "SKCRight.Offset")
        kinOffset(w, w0[3] == 'R');
    else if (w0 == "SKCLeft")
        kinRow(w, 0);
    else if (w0 == "SKCRight") {
        // Rows of the right wheel are passed over without a message for input Left, because
        // mirrorRight makes that wheel.
        if (kinInput_ != Input::Left)
            kinRow(w, 1);
    } else
        LogWarnF(EC_Init, "Unknown or wrong line '%.63s' (file '%s')", w0.c_str(), file_.c_str());
    return true;
}

void MappingReader::comRow(const std::vector<std::string> &w, int load, int side)
{
    if (missingIndices(w))
        return;
    const int i = integer(w[1]), j = integer(w[2]);
    // The tables of the loads share these axes, so one test of the indices serves them all. Unlike
    // in kinRow, the indices aren't swapped for the right side.
    Table &hits = comHits_[side];
    if (!hits.inside(i, j)) {
        LogErrF(EC_Init, "Indices (%d, %d) out of range (0..%d, 0..%d) for suspension kinematics SCC (file '%s')", i, j,
                hits.n1 - 1, hits.n2 - 1, file_.c_str());
        rowErrors_++;
        return;
    }
    const int nValues = (int)w.size() - 3;
    if (nValues < comCols_.n) {
        LogErrF(EC_Init, "Got %d of %d values for %.63s (%d, %d) (line %d, file '%s')", nValues, comCols_.n,
                w[0].c_str(), i, j, LineNo, file_.c_str());
        rowErrors_++;
        return;
    }
    // Six counts lie side by side per point: with n2 = 3, load 4 at point (1, 2) has the index (1
    // * 3 + 2) * 6 + 4 = 34.
    int &hit = hits.hits[((size_t)i * (size_t)hits.n2 + (size_t)j) * 6 + (size_t)load];
    if (hit != 0) {
        LogErrF(EC_Init, "Suspension comp. kinematics %.63s (%d, %d) already set (line %d, file '%s')", w[0].c_str(), i,
                j, LineNo, file_.c_str());
        rowErrors_++;
        return;
    }
    // A value is a displacement or angle per load, so it takes the factor of its column and that
    // of the load. With 0.001 for both, an entry of 2 under tx becomes 2e-6.
    const double loadFac = load < 3 ? fac_[F_Force] : fac_[F_Torque];
    float *cell = com_[side][load].at(i, j);
    for (int q = 0; q < 6; q++) {
        const int c = comCols_.colOf[q];
        if (c >= 0)
            cell[q] = (float)(number(w[(size_t)c + 3]) * comCols_.fac[c] * loadFac);
    }
    hit++;
    comRows_[side]++;
}

bool MappingReader::comLine(const std::vector<std::string> &w)
{
    // Stricter than kinLine: once the tables exist, an unknown "SCC" word ends the read instead of
    // giving a warning.
    const std::string &w0 = w[0];
    if (w0 == "SCCDataKind") {
        if (comKindGiven_)
            return true;
        const std::string kind = w.size() > 2 ? w[2] : std::string();
        const std::string input = w.size() > 3 ? w[3] : std::string();
        if (kind != "Const" && kind != "Linear" && kind != "Linear2D" && kind != "Spline" && kind != "Spline1D" &&
            kind != "Spline2D") {
            LogErrF(EC_Init, "Unknown SCCDataKind '%.63s' (file '%s')", kind.c_str(), file_.c_str());
            return false;
        }
        if (input != "Left" && input != "LeftLeft2right") {
            LogErrF(EC_Init, "Unknown SCCDataInput '%.63s' (file '%s')", input.c_str(), file_.c_str());
            return false;
        }
        // The kind word is checked but not kept, since the model uses constant coefficients for
        // every kind. The input decides whether the data from left to right are used.
        comKind_ = comKindGiven_ = true;
        comInput_ = input == "Left" ? Input::Left : Input::LeftRight;
        return true;
    }
    if (w0 == "SCCQuantities")
        return quantities(w, comCols_, true);
    if (!comBuilt_) {
        const bool both = w0 == "SCCtz", l = w0 == "SCCltz", r = w0 == "SCCrtz";
        if (both || l || r) {
            // A list without values counts as not given here, so it can be repeated.
            const bool hasL = !cltz_.empty(), hasR = !crtz_.empty();
            if (both && (hasL || hasR)) {
                LogErrF(EC_Init, "Suspension comp. kinematics range%s%s already set (%s ..., file '%s')",
                        hasL ? " SCCltz" : "", hasR ? " SCCrtz" : "", "SCCtz", file_.c_str());
                return false;
            }
            if ((l && hasL) || (r && hasR)) {
                LogErrF(EC_Init,
                        l ? "Suspension comp. kinematics range%s already set (%s ..., 'file '%s')"
                          : "Suspension comp. kinematics range%s already set (%s ..., file '%s')",
                        "", l ? "SCCltz" : "SCCrtz", file_.c_str());
                return false;
            }
            if (!axisList(w, w0.c_str(), F_tz, r ? crtz_ : cltz_))
                return false;
            if (both)
                crtz_ = cltz_;
            return true;
        }
        if (w0 == "SCCtrack")
            return axisList(w, "SCCtrack", F_track, ctrack_); // a later list replaces the earlier
        // As for the kinematics, the first line that is no axis list triggers the tables, and
        // lines are dropped while the lists are incomplete.
        if (!buildCom())
            return false;
        if (!comBuilt_)
            return true;
    }
    for (int load = 0; load < 6; load++) {
        if (load == 2 || w0.compare(0, 5, kLoadWords[load]) != 0)
            continue;
        // The length is compared as well because "Left" is also the beginning of "Left2right": 5 +
        // 4 characters for the one, 5 + 10 for the other. "SCCFz" rows match neither way and end
        // in the error below.
        if (w0.size() == 9 && w0.compare(5, 4, "Left") == 0) {
            comRow(w, load, 0);
            return true;
        }
        if (w0.size() == 15 && w0.compare(5, 10, "Left2right") == 0) {
            comRow(w, load, 1);
            return true;
        }
    }
    LogErrF(EC_Init, "Unknown line %d starting with '%.63s' (file '%s')", LineNo, w0.c_str(), file_.c_str());
    return false;
}

// One line after the identification; false: the read fails at once.
bool MappingReader::line(const char *text)
{
    // Factors and length coefficients come first: the length lines also begin with "SKC" and would
    // otherwise reach kinLine as unknown words.
    if (strncmp(text, "UDef", 4) == 0 || patternLine(text))
        return true;
    const std::vector<std::string> w = lineWords(text);
    if (w.empty())
        return true;
    const std::string &w0 = w[0];
    if (w0 == "AxlePosition" || w0 == "AxleType" || w0 == "DescrSystem") {
        // A keyword without a value is passed over; what it should have set stays as it was.
        if (w.size() < 2)
            return true;
        const std::string &v = w[1];
        if (w0 == "AxlePosition") {
            if (v != "Front" && v != "Rear") {
                LogErrF(EC_Init, "Wrong AxlePosition (file '%s')", file_.c_str());
                return false;
            }
            axle_pos_ = v == "Front" ? Axle::Front : Axle::Rear;
        } else if (w0 == "AxleType") {
            if (v != "Dependent" && v != "Independent") {
                LogErrF(EC_Init, "Wrong AxleType (file '%s')", file_.c_str());
                return false;
            }
            axleKind_ = v == "Dependent" ? AxleKind::Dependent : AxleKind::Independent;
        } else if (v == "FreeZXY") {
            freeZXY_ = true;
        } else if (v == "FreeZYX" || v == "Projection") {
            LogErrF(EC_Init, "DescrSystem '%s' not supported (file '%s')", v.c_str(), file_.c_str());
            return false;
        } else {
            LogErrF(EC_Init, "Unknown DescrSystem (file '%s')", file_.c_str());
            return false;
        }
        return true;
    }
    if (w0.compare(0, 3, "SKC") == 0)
        return kinLine(w);
    if (w0.compare(0, 3, "SCC") == 0)
        return comLine(w);
    return true; // unknown lines are passed over
}

// ---- second half: the models ------------------------------------------------------------------------------

bool MappingReader::kinHits(int side)
{
    // Every point must have been given once. kinRow refuses repeats, so what shows up here are
    // gaps.
    const Table &t = kin_[side];
    const char *word = side == 0 ? "SKCLeft" : "SKCRight";
    int bad = 0;
    for (int i = 0; i < t.n1; i++)
        for (int j = 0; j < t.n2; j++) {
            const int h = t.hits[(size_t)i * (size_t)t.n2 + (size_t)j];
            if (h == 1)
                continue;
            if (bad == 0)
                LogErrF(EC_Init, "Suspension kinematics %s missmatch input/expected points (file '%s')", word,
                        file_.c_str());
            // Ten points are told; the eleventh gives the closing remark and ends the search.
            if (bad == kMaxCellReports) {
                Log("Subsequent errors are not reported\n");
                return false;
            }
            Log("%s (%d, %d), expected %d times, got %d\n", word, i, j, 1, h);
            bad++;
        }
    return bad == 0;
}

// The mirror image of a wheel's values: ty, rx and rz change sign.
void mirrorCell(const float *src, float *dst)
{
    for (int q = 0; q < 10; q++)
        dst[q] = (float)(kQuantitySign[q] * src[q]);
}

// Input Left: the right wheel is the mirror image of the left; on a front axle at the reflected
// rack travel, whose axis is the left one reversed and negated.
void MappingReader::mirrorRight()
{
    const Table &L = kin_[0];
    Table &R = kin_[1];
    std::vector<double> x2 = L.x2;
    // Reversing as well as negating keeps the axis ascending: -0.05, 0, 0.08 becomes -0.08, 0,
    // 0.05. Right column 0 at -0.08 then takes left column 2 at 0.08. On a rear axle the axes
    // stay, since both tables have the own wheel first and the opposite one second.
    if (front())
        for (int j = 0; j < L.n2; j++)
            x2[(size_t)j] = -L.x2[(size_t)(L.n2 - 1 - j)];
    // The counts of this table stay 0; models() doesn't test them for input Left.
    R.make(L.x1, x2, 10, 1);
    for (int i = 0; i < L.n1; i++)
        for (int j = 0; j < L.n2; j++)
            mirrorCell(L.at(i, front() ? L.n2 - 1 - j : j), R.at(i, j));
}

// A front axle's right wheel given apart: every rack column must take a spline over the right tz
// axis (the points as read serve the final spline as they stand).
bool MappingReader::rightColumnsTakeSplines()
{
    // A trial only: the splines are thrown away and the table isn't changed. A failed allocation
    // leaves sp null and counts as a column that takes no spline.
    const Table &t = kin_[1];
    for (int j = 0; j < t.n2; j++) {
        MDataPtr md(MDataNew_f(t.n1, 1, 10));
        SplinePtr sp;
        if (md != nullptr) {
            for (int i = 0; i < t.n1; i++) {
                MDataX1SetVal_f(md.get(), i, (float)t.x1[(size_t)i]);
                for (int q = 0; q < 10; q++)
                    MDataSetVal_f(md.get(), i, 0, q, t.at(i, j)[q]);
            }
            sp.reset(SpInitMD_f(md.get(), 0));
        }
        if (sp == nullptr) {
            LogErrF(EC_Init, "Can't make right kinematics aequidistant (file '%s')", file_.c_str());
            return false;
        }
    }
    return true;
}

void MappingReader::deriveLengths(Table &t, int side)
{
    for (int e = 0; e < 4; e++) {
        // Relies on the four lengths following one another among the quantities, in the order used
        // for lengthCoeff_.
        const int q = SuspKin_lSpring + e;
        // Values from a column of the table take precedence over coefficients.
        if (kinCols_.colOf[q] >= 0)
            continue;
        // The right wheel takes its own lines where given, else the left wheel's.
        const LengthCoeff &c = lengthCoeff_[side][e].given ? lengthCoeff_[side][e] : lengthCoeff_[0][e];
        for (int i = 0; i < t.n1; i++)
            for (int j = 0; j < t.n2; j++) {
                float *cell = t.at(i, j);
                // With a = 0.3, b = -0.6 and c = 0, the length at tz = 0.05 is 0.3 - 0.03 = 0.27.
                // Without coefficients the same travel gives -0.05 for spring, damper and buffer
                // and 0.05 for the stabilizer, which are the directions that directions() asks
                // for.
                if (c.given)
                    cell[q] = (float)(c.a + c.b * t.x1[(size_t)i] + c.c * t.x2[(size_t)j]);
                else
                    cell[q] = q == SuspKin_lStabi ? cell[SuspKin_tz] : -cell[SuspKin_tz];
            }
    }
}

// tz must rise from the first to the last row at the middle column, the spring, damper and buffer
// lengths fall (a rising one is inverted), the stabilizer quantity rises (a falling one inverted).
bool MappingReader::directions(Table &t, const char *sideName)
{
    const std::string name = std::string("Suspension ") + axleText() + " " + sideName;
    // The middle column is the one nearest to the centre of the second axis: 2 of 5, or 0 when
    // there is just one. Only its first and last rows are compared, so a change of direction in
    // between isn't noticed.
    const int m = t.n2 / 2, last = t.n1 - 1;
    const char *tail = PathTail(file_.c_str());
    bool ok = true;
    // Logs and goes on, so that one run names all quantities with a wrong range.
    auto invalid = [&](const char *what, int q) {
        LogErrF(EC_Init, "%s: %s with invalid range [%g (%d,%d) .. %g (%d,%d)],", name.c_str(), what,
                (double)t.at(0, m)[q], 0, m, (double)t.at(last, m)[q], last, m);
        ok = false;
    };
    // Applies to the whole table, although the test looks at one column; otherwise the columns
    // would contradict one another.
    auto negate = [&](int q) {
        for (int i = 0; i < t.n1; i++)
            for (int j = 0; j < t.n2; j++)
                t.at(i, j)[q] = -t.at(i, j)[q];
    };
    // Also fails when the file has no tz column, because the values are then all 0.
    if (!(t.at(last, m)[SuspKin_tz] > t.at(0, m)[SuspKin_tz]))
        invalid("tz", SuspKin_tz);
    static const struct {
        int q;
        const char *what;
    } falling[3] = {
        {SuspKin_lSpring, "spring length"}, {SuspKin_lDamp, "damper length"}, {SuspKin_lBuf, "buffer length"}};
    for (const auto &f : falling) {
        const float a = t.at(0, m)[f.q], b = t.at(last, m)[f.q];
        if (b < a)
            continue;
        // Reached when the ends are equal or can't be compared; there is no direction to turn
        // round.
        if (!(b > a)) {
            invalid(f.what, f.q);
            continue;
        }
        // A length that rises from 0.2 to 0.3 becomes one that falls from -0.2 to -0.3: the sign
        // changes, not the order of the rows.
        negate(f.q);
        if (f.q == SuspKin_lBuf)
            Log("Suspension %s: Inverting %s (file '%s')\n", sideName, f.what, tail);
        else
            Log("Inverting %s %s (file '%s')\n", sideName, f.what, tail);
    }
    const float a = t.at(0, m)[SuspKin_lStabi], b = t.at(last, m)[SuspKin_lStabi];
    if (!(b > a)) {
        if (!(b < a)) {
            invalid("stabilizer quantity", SuspKin_lStabi);
        } else {
            negate(SuspKin_lStabi);
            Log("Characteristic %s tz carrier to %s inverted (file '%s')\n", sideName, "stabilizer quantity", tail);
        }
    }
    return ok;
}

// A spline through a side's table, re-sampled on at most 20 equidistant points per axis.
bool MappingReader::splines(int side)
{
    const Table &t = kin_[side];
    // Goes by the axle, not by the kind in the file, so the two have to agree: Spline2D for a
    // front or a dependent rear axle, Spline for an independent rear one. Other pairs fail here or
    // in kinModel.
    const bool twoD = !(axle_pos_ == Axle::Rear && axleKind_ == AxleKind::Independent);
    const char *sideName = side == 0 ? "left" : "right";
    MDataPtr md(MDataNew_f(t.n1, t.n2, 10));
    if (md == nullptr) {
        LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideName, file_.c_str());
        return false;
    }
    for (int i = 0; i < t.n1; i++)
        MDataX1SetVal_f(md.get(), i, (float)t.x1[(size_t)i]);
    for (int j = 0; j < t.n2; j++)
        MDataX2SetVal_f(md.get(), j, (float)t.x2[(size_t)j]);
    for (int i = 0; i < t.n1; i++)
        for (int j = 0; j < t.n2; j++)
            for (int q = 0; q < 10; q++)
                MDataSetVal_f(md.get(), i, j, q, t.at(i, j)[q]);
    // This first spline goes through the points as read, which may be unevenly spaced. It serves
    // to compute the new points and is freed at the end of the method.
    SplinePtr first1;
    Spline2DPtr first2;
    if (twoD)
        first2.reset(t.n2 >= 2 ? Sp2DInitMD_f(md.get(), 0, 0) : nullptr);
    else
        first1.reset(SpInitMD_f(md.get(), 0));
    if (first1 == nullptr && first2 == nullptr) {
        // CheckDim logs by itself when there are too few points; the general message is for the
        // other causes.
        if (CheckDim(t.n1, t.n2, twoD ? 2 : -1, sideName, file_.c_str()) == 0)
            LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideName, file_.c_str());
        return false;
    }
    // Smaller tables keep their number of points: 7 stay 7, while 41 points from -0.1 to 0.1
    // become 20 with a step of 0.2 / 19, about 0.0105.
    const int n1 = std::min(t.n1, 20), n2 = twoD ? std::min(t.n2, 20) : 1;
    MDataPtr res(MDataNew_f(n1, n2, 10));
    if (res == nullptr) {
        LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideName, file_.c_str());
        return false;
    }
    const double lo1 = t.x1.front(), d1 = (t.x1.back() - lo1) / (n1 - 1);
    const double lo2 = t.x2.front(), d2 = n2 > 1 ? (t.x2.back() - lo2) / (n2 - 1) : 0;
    double v[10];
    for (int i = 0; i < n1; i++) {
        const double x = lo1 + i * d1;
        MDataX1SetVal_f(res.get(), i, (float)x);
        for (int j = 0; j < n2; j++) {
            const double y = twoD ? lo2 + j * d2 : 0;
            MDataX2SetVal_f(res.get(), j, (float)y);
            if (twoD)
                SpV2DEval_f(first2.get(), v, x, y);
            else
                SpVEval_f(first1.get(), v, x);
            for (int q = 0; q < 10; q++)
                MDataSetVal_f(res.get(), i, j, q, (float)v[q]);
        }
    }
    // The final spline is made from the re-sampled points, and kinModel takes it from here.
    if (twoD)
        sp2_[side].reset(Sp2DInitMD_f(res.get(), 1, 1));
    else
        sp1_[side].reset(SpInitMD_f(res.get(), 1));
    if (sp1_[side] == nullptr && sp2_[side] == nullptr) {
        LogErrF(EC_Init, "Generate suspension kinematics failed, %s (file '%s')", sideName, file_.c_str());
        return false;
    }
    return true;
}

bool MappingReader::comChecks()
{
    if (!comBuilt_) {
        if (front())
            LogErrF(EC_Init, "Suspension comp. kinematics range%s%s%s missing/uncomplete (file '%s')",
                    cltz_.empty() ? " SCCltz" : "", crtz_.empty() ? " SCCrtz" : "", ctrack_.empty() ? " SCCtrack" : "",
                    file_.c_str());
        else
            LogErrF(EC_Init, "Suspension comp. kinematics range%s%s missing/uncomplete (file '%s')",
                    cltz_.empty() ? " SCCltz" : "", crtz_.empty() ? " SCCrtz" : "", file_.c_str());
        return false;
    }
    // Gaps in a block that has some rows are left to the loop over the points below; these two
    // tests give one message for a block that is absent.
    if (comInput_ == Input::Left && comRows_[0] == 0) {
        LogErrF(EC_Init, "Suspension compliance: Missing parameters %s (file '%s')", "SCC<i>Left", file_.c_str());
        return false;
    }
    if (comInput_ == Input::LeftRight && comRows_[1] == 0) {
        LogErrF(EC_Init, "Suspension compliance: Missing parameters %s(file '%s')", "SCC<i>Left2right", file_.c_str());
        return false;
    }
    // Tested again because buildCom may have run before "SCCDataKind" was read, when the input was
    // still unknown.
    if (comInput_ == Input::LeftRight && axleKind_ == AxleKind::Independent && !front() &&
        comHits_[0].n1 != comHits_[1].n1) {
        LogErrF(EC_Init,
                "Suspension comp. kinematics SCCltz and SCCrtz of different length (%d, %d points) "
                "for input LeftLeft2right (file '%s')",
                comHits_[0].n1, comHits_[1].n1, file_.c_str());
        return false;
    }
    bool ok = true;
    // For input Left the second table isn't used, so its gaps don't matter.
    for (int side = 0; side < (comInput_ == Input::LeftRight ? 2 : 1); side++) {
        const Table &h = comHits_[side];
        const char *sideText =
            front() ? (side == 0 ? "front left " : "front right") : (side == 0 ? "rear left " : "rear right");
        for (int load = 0; load < 6; load++) {
            if (load == 2)
                continue;
            for (int i = 0; i < h.n1; i++)
                for (int j = 0; j < h.n2; j++) {
                    const int n = h.hits[((size_t)i * (size_t)h.n2 + (size_t)j) * 6 + (size_t)load];
                    if (n == 1)
                        continue;
                    LogErrF(EC_Init, "Suspension comp. kinematics %s %s (%d, %d), expected %d time, got %d (file '%s')",
                            kLoadWords[load], sideText, i, j, 1, n, file_.c_str());
                    ok = false;
                }
        }
    }
    return ok;
}

// The last point of an axis that is not positive: the design position (0 when all are positive).
int designIndex(const std::vector<double> &axis)
{
    // For -0.05, 0, 0.05 this is index 1. The last such point in the order of the list is meant,
    // which matters because compliance lists may be unsorted.
    int k = 0;
    for (size_t i = 0; i < axis.size(); i++)
        if (!(axis[i] > 0))
            k = (int)i;
    return k;
}

void MappingReader::coefficients(double own[6][7], double opp[6][7])
{
    // Rows are the six displacements, columns the loads. Those without data keep 0: column 2, the
    // seventh column, and the whole of opp for input Left.
    for (int q = 0; q < 6; q++)
        for (int j = 0; j < 7; j++)
            own[q][j] = opp[q][j] = 0;
    // Both tables are read at the indices of the left axes, which is why their lengths are
    // compared beforehand.
    const int i0 = designIndex(comHits_[0].x1), j0 = designIndex(comHits_[0].x2);
    for (int load = 0; load < 6; load++) {
        if (load == 2)
            continue;
        for (int q = 0; q < 6; q++) {
            if (comCols_.colOf[q] < 0)
                continue;
            own[q][kLoadWrench[load]] = com_[0][load].at(i0, j0)[q];
            if (comInput_ == Input::LeftRight)
                opp[q][kLoadWrench[load]] = com_[1][load].at(i0, j0)[q];
        }
    }
}

// Fills one side of an entry from a descriptor and an instance, as the axle does for its models.
void fillSide(tSuspKnCEntry &entry, int side, const tModelDescr *d, void *mdl)
{
    // Copies the functions of the model class into the slots of the side and stores the instance
    // they work on.
    tModelOp *ops = side == 0 ? entry.OpsLeft : entry.OpsRight;
    ops[SuspKnCSlot_New] = d->Std.New;
    ops[SuspKnCSlot_Calc] = d->Std.Calc;
    ops[SuspKnCSlot_Delete] = d->Std.Delete;
    ops[SuspKnCSlot_DeclQuants] = d->Std.DeclQuants;
    ops[SuspKnCSlot_CreateAnimMsg] = d->Std.CreateAnimMsg;
    (side == 0 ? entry.MdlLeft : entry.MdlRight) = mdl;
    // Called right here for the new instance; a model may have no such function.
    if (d->Std.DeclQuants != nullptr)
        reinterpret_cast<tSuspKnCDeclQuantsFunc>(d->Std.DeclQuants)(mdl);
}

bool MappingReader::kinModel()
{
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC_Kin, "MapNL");
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Missing kinematics model '%s'", msgpre, "MapNL");
        return false;
    }
    tSuspKnCEntry entry{};
    for (int side = 0; side < 2; side++) {
        // Type 1 takes a map over one argument, type 4 one over two.
        const int type = kinKind_ == KinKind::Spline ? 1 : 4;
        tSuspKnC_Kin_MapNL *m = KnC_Kin_MapNL_Init(type);
        const bool fits = kinKind_ == KinKind::Spline     ? sp1_[side] != nullptr
                          : kinKind_ == KinKind::Spline2D ? sp2_[side] != nullptr
                                                          : false;
        if (!fits) {
            // The instance exists before the test, so it has to be deleted again. On the right
            // side the left one is deleted too, as the entry hasn't been added to the axle yet.
            LogErrF(EC_Init, "%s: Corrupted kinematic configuration", msgpre);
            reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(m);
            if (side == 1)
                reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(entry.MdlLeft);
            return false;
        }
        // release() passes the ownership of the spline to the instance; without it the reader
        // would free a map that the model still uses.
        if (type == 1)
            m->Map1D[0] = sp1_[side].release();
        else
            m->Map2D[0] = sp2_[side].release();
        tSuspMod *mod = side == 0 ? &axle_->ModLeft : &axle_->ModRight;
        // Marks the coordinates the wheel's kinematics use: q0 in each case, q2 for a front axle
        // with its rack travel, q1 for a rear axle whose maps also depend on the opposite wheel.
        mod->Flags |= SuspFlag_q0;
        if (front()) {
            mod->Flags |= SuspFlag_q2;
            m->UseSteer = 1;
        } else if (type == 4) {
            mod->Flags |= SuspFlag_q1;
        }
        fillSide(entry, side, d, m);
    }
    Susp_KnC_Add(axle_, &entry, 1);
    return true;
}

bool MappingReader::comModel(const double own[6][7], const double opp[6][7])
{
    // The simulation parameter chooses the frame, 0 (Fr2) being the default. The model kind here
    // and FrcFrame further down follow the same switch and must stay in step.
    const bool fr1 =
        SimCore.SimParam != nullptr && iGetLongOpt(SimCore.SimParam, "Car.SuspElastoKin_FrcTrqFr1", 0) != 0;
    const char *kind = fr1 ? "CoeffConstFr1" : "CoeffConstFr2";
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC_Com, kind);
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Missing compliance model '%s'", msgpre, kind);
        return false;
    }
    tSuspKnCEntry entry{};
    for (int side = 0; side < 2; side++) {
        tSuspMod *mod = side == 0 ? &axle_->ModLeft : &axle_->ModRight;
        tSuspKnC_Prep prep;
        Susp_KnC_PrepNew(inf_, &prep, mod->SuspNo, "dummy-prefix");
        tSuspKnC_Com_CoeffConst *m = KnC_Com_CoeffConstFri_Init();
        for (int q = 0; q < 6; q++)
            for (int j = 0; j < 7; j++) {
                // Fourteen columns per row: 0 to 6 for the wheel's own loads, 7 to 13 for those of
                // the opposite wheel. So opp[1][0] goes to CoeffMat[1][7].
                m->CoeffMat[q][j] = own[q][j];
                m->CoeffMat[q][7 + j] = opp[q][j];
            }
        // The left wheel's own and the right wheel's opposite data are as measured.
        KnC_Com_CoeffConstFri_Mirror(m, side == 1, side == 0, &prep, -1);
        mod->FrcFrame = fr1 ? FrcFrame_Fr1 : FrcFrame_Fr2;
        fillSide(entry, side, d, m);
    }
    Susp_KnC_Add(axle_, &entry, 0);
    return true;
}

int MappingReader::models()
{
    // Tested first, because the steps below read the kinematics tables.
    if (!kinBuilt_) {
        LogErrF(EC_Init, "Suspension Kinematics: Missing or incomplete range (file '%s')", file_.c_str());
        return -1;
    }
    if (rowErrors_ > 0 || failed_)
        return -1;
    if (!freeZXY_) {
        LogErrF(EC_Init, "Not supported DescrSystem (file '%s')", file_.c_str());
        return -1;
    }
    // Both sides are examined before giving up, so the log shows the gaps of both wheels. The
    // direction checks further down work the same way.
    const bool leftOk = kinHits(0);
    const bool rightOk = kinInput_ == Input::Left || kinHits(1);
    if (!leftOk || !rightOk)
        return -1;
    deriveLengths(kin_[0], 0);
    if (kinInput_ == Input::Left) {
        if (front()) {
            const std::vector<double> &rack = kin_[0].x2;
            // The mirroring needs a rack axis with zero in its middle. For 5 points, point 1 must
            // be negative and point 3 positive; for 4 points, these are points 1 and 2. With an
            // odd number the middle point itself isn't tested.
            const int n = (int)rack.size(), m = n / 2;
            if (n == 1) {
                LogErrF(EC_Init, "Front kinematics: Steering system with only one rack position");
                return -1;
            }
            const int hi = n % 2 == 1 ? m + 1 : m;
            if (!(rack[(size_t)m - 1] < 0 && rack[(size_t)hi] > 0)) {
                LogErrF(EC_Init, "Front kinematics: tRack=0 not in the middle of input data [%g (%d) .. %g (%d)]",
                        rack[(size_t)m - 1], m - 1, rack[(size_t)hi], hi);
                return -1;
            }
        }
        mirrorRight(); // with the lengths derived on the left, so a rack term follows the reflection
    } else {
        if (front() && kinCols_.colOf[SuspKin_tz] >= 0 && !rightColumnsTakeSplines())
            return -1;
        deriveLengths(kin_[1], 1);
    }
    const bool dirLeft = directions(kin_[0], "left");
    const bool dirRight = directions(kin_[1], "right");
    if (!dirLeft || !dirRight)
        return -1;
    // Has to follow the derived lengths and the inversions, since the splines copy the table
    // values.
    if (!splines(0) || !splines(1))
        return -1;
    double own[6][7], opp[6][7];
    // The compliance data are checked before kinModel, the first step that changes the axle, so
    // bad data leave the axle as it was.
    if (comKind_) {
        if (!comChecks())
            return -1;
        coefficients(own, opp);
    }
    if (!kinModel())
        return -1;
    if (comKind_ && !comModel(own, opp))
        return -1;
    return 0;
}

int MappingReader::run()
{
    const std::string path = chassisPath(file_.c_str(), msgpre);
    if (path.empty())
        return -1;
    const char *why = "";
    // Closes the file on every way out, including the early returns.
    std::unique_ptr<FILE, decltype(&fclose)> fp(PathOpenRegular(path.c_str(), "r", &why), &fclose);
    if (fp == nullptr) {
        if (PathFileSize(path.c_str()) < 0)
            LogErrF(EC_Init, "%s: File does not exist '%s'", "KnC", path.c_str());
        else
            LogErrF(EC_Init, "%s: Can't read file '%s': %s", "KnC", path.c_str(), why);
        return -1;
    }
    // The size is needed by gridFits; rewind() brings the reading back to the start.
    if (fseek(fp.get(), 0, SEEK_END) == 0) {
        fileSize_ = ftell(fp.get());
        rewind(fp.get());
    }
    LineNo = 0;
    const int id = identify(fp.get());
    if (id < 0)
        return id;
    // The text is valid until the next call, which overwrites the buffer; what line() keeps, it
    // copies.
    while (const char *l = get_next_line(fp.get()))
        if (!line(l))
            return -1;
    return models();
}

} // namespace

extern "C" {

// Returns the next line that is neither blank nor a comment with "#", or null at the end of the
// file. The text lies in LineBuf and has no line feed.
char *get_next_line(FILE *fp)
{
    for (;;) {
        LineBuf.clear();
        int c = getc(fp);
        // End of file counts here only before the first character, so a last line without a line
        // feed is still returned.
        if (c == EOF)
            return nullptr;
        while (c != EOF && c != '\n') {
            LineBuf.push_back((char)c);
            c = getc(fp);
        }
        LineNo++;
        // Blanks are skipped for the test only and stay in the text. An indented data row is still
        // split into words, but an indented "FileIdent" or "Factors" line no longer starts in the
        // first column and isn't recognised.
        size_t k = 0;
        while (k < LineBuf.size() && isBlank(LineBuf[k]))
            k++;
        if (k < LineBuf.size() && LineBuf[k] != '#' && LineBuf[k] != '\0')
            return LineBuf.data();
    }
}

// Asks for at least two points on the first axis and minCount2 on the second; a negative minCount2
// leaves out the second test. Both errors are logged before -1 is returned.
int CheckDim(int count1, int count2, int minCount2, const char *name, const char *fileName)
{
    const char *n = name != nullptr ? name : "";
    const char *f = fileName != nullptr ? fileName : "";
    int rc = 0;
    if (count1 <= 1) {
        LogErrF(EC_Init, "Dimension for 1st index out of range, got %d points, %s (file '%s')", count1, n, f);
        rc = -1;
    }
    if (minCount2 >= 0 && count2 < minCount2) {
        LogErrF(EC_Init, "Dimension for 2nd index out of range, got %d points, %s (file '%s')", count2, n, f);
        rc = -1;
    }
    return rc;
}

int Read_SuspMapping_ASCII(tInfos *inf, tSuspAxle *axle, const char *fileName)
{
    return MappingReader(inf, axle, fileName).run();
}

int Car_SuspMod_KnC_New_SuspMapping_ASCII(tInfos *inf, tSuspAxle *axle, const char *fileName)
{
    // Reserves room for usual lines; longer ones make the buffer grow.
    LineBuf.reserve(500);
    const int rc = Read_SuspMapping_ASCII(inf, axle, fileName);
    // Swapping with an empty string gives the memory back, which clear() need not do. Pointers
    // from get_next_line are invalid afterwards.
    std::string().swap(LineBuf); // the buffer lives only for the read
    return rc;
}

} // extern "C"
