// RoadRead45.cpp - reader of the old text road format (version 4.5): identification and header
// lines, the single link with its segments or digitised geometry, elevation, slope and camber
// profiles, lane widths, margins and friction stripes, bump and OpenCRG lines; object and marker
// lines are read by RoadRead45Obj.cpp.
#include "RoadRead45Scan.h"
#include "RoadInternal.h"
#include "PathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns the lines of a 4.5 road into builder calls on a single link. RoadReadFile and RoadReadTxt
// wrap their input as a text source and pass it to RoadReadX, which admits one read at a time
// because defaults, margins and parser position live in file-level variables. Reader::run takes
// the identification, the header and then the body line by line. A segment line appends geometry,
// measures how much the link grew, and derives profiles, widths and margins for that stretch, so
// body lines must be handled in order. Margin nodes and CRG segments are collected meanwhile and
// reach the road in finish().
int ObjectListLineNo = 0;

namespace roadlib::old45 {

namespace {

// Absolute tolerance for comparing positions, widths and slopes; differences below it count as no
// change.
constexpr double eps = 1e-9;
// The buffer in run() has one byte more than this, so an in-memory line of exactly 4096 characters
// still fits with its terminator.
constexpr size_t lineCapacity = 4096;
// A road is at most 1000 km long: far beyond any road, and the builder samples the lookup boxes
// along the whole line.
constexpr double maxLineLength = 1e6;

// Defaults of the "Default" line; they keep their values across reads of one program run.
double DefWL = 3.5, DefWR = 3.5, DefML = 1.0, DefMR = 1.0;
double DefFricRoad = 1.0, DefFricMargin = 1.0;
// Two triples of friction and two lateral limits: indices 0 and 3 hold the frictions, the others
// the limits. With friction 0 a stripe is not created.
double DefFricStripe[6] = {0, 0, 0, 0, 0, 0};

// Margin lanes being built (left, right), read back from the link at its first segment.
tRoadLane Margin[2] = {};
// Working copy of the margin widths: adjustMargin edits it during the read and finish() hands it
// to the lanes in one go.
std::vector<tRoadNode1D> MarginNodes[2];
// Margins of the previous segment. Comparing with them as well as with the defaults lets a return
// to the default width be noticed.
double LastML = 0.0, LastMR = 0.0;

// Set while a read is under way: the parser state above is in use.
bool Busy = false;

// A pending OpenCRG segment of the road's list: the segment record and its insert position.
struct PendingCRG {
    // Owns its fileName and meshMaterial strings, which freePending releases with the record.
    tRoadSegment seg;
    double s;
};

// Builds a node whose two remaining values stay unset. The width code uses sRef 1, with s 0.0, for
// the width that closes the lane.
tRoadNode1D node1D(double s, double value, double slope, int sRef = 0, int kind = ROAD_NODE1D_CUBIC)
{
    return tRoadNode1D{s, value, slope, ROAD_NOVALUE, ROAD_NOVALUE, sRef, kind};
}

// State of a single read; the road and the source are borrowed and must outlive the object. The
// members carry over from line to line what a segment needs to know about its predecessor.
class Reader {
public:
    Reader(tRoad *road, tRoadTxtSource *src) : road_(road), src_(src) {}

    int run(const char *digFile);

private:
    // --- lines ---------------------------------------------------------------------------------
    // The next line of the source without its line end (and, tabbed, without its tab and
    // quotes); rawTab tells whether the raw line began with a tab. False at the end.
    bool nextLine(char *buf, bool *rawTab)
    {
        bool got = readLine(buf, rawTab);
        // Kept because headerLines reads the first body line, while run() has to know later
        // whether that line began with a tab.
        rawTab_ = *rawTab;
        return got;
    }

    bool readLine(char *buf, bool *rawTab)
    {
        *rawTab = false;
        // An array of lines takes precedence over a file and ends at its null entry. Its lines
        // keep a leading tab, since the stripping below applies to files.
        if (src_->lines) {
            const char *l = *src_->lines;
            if (!l)
                return false;
            ++src_->lines;
            ++P.LineNo;
            size_t n = strlen(l);
            if (n > lineCapacity)
                n = 0; // an overlong entry counts as an empty line
            memcpy(buf, l, n);
            buf[n] = '\0';
            *rawTab = buf[0] == '\t';
            return true;
        }
        // fgets stores at most 4095 characters here, leaving room for the terminator. A last line
        // without a line end is accepted through the feof test below.
        if (!src_->file || !fgets(buf, lineCapacity, src_->file))
            return false;
        ++P.LineNo;
        size_t n = strlen(buf);
        if (n > 0 && buf[n - 1] != '\n' && !feof(src_->file)) {
            // The rest of an overlong line is dropped, not taken for a line of its own.
            int c;
            while ((c = fgetc(src_->file)) != EOF && c != '\n') {
            }
        }
        if (n > 0 && buf[n - 1] == '\n')
            buf[--n] = '\0';
        // Removing the carriage return after the newline makes files with CRLF line ends read like
        // the others.
        if (n > 0 && buf[n - 1] == '\r')
            buf[--n] = '\0';
        *rawTab = buf[0] == '\t';
        if (src_->tabbed && *rawTab) {
            // Moving n bytes takes the terminator along: for a tab followed by "ab", n is 3 and
            // the bytes moved are a, b and the zero.
            memmove(buf, buf + 1, n);
            --n;
            // Asking for two characters keeps a lone quote from being taken as both the opening
            // and the closing one.
            if (n >= 2 && buf[0] == '"' && buf[n - 1] == '"') {
                buf[n - 1] = '\0';
                memmove(buf, buf + 1, n - 1);
            }
        }
        return true;
    }

    // --- header --------------------------------------------------------------------------------
    int identification(char *line);
    int headerLines(char *line, bool *haveBody, std::string *digName);
    int defaultLine(char *rest);

    // --- link, geometry and profiles -----------------------------------------------------------
    double linkLength() { return RoadGetLinkLength(road_, P.linkId); }
    bool tooLong(double length)
    {
        // Written as "not above" so that a length that is not a number fails the test too and is
        // refused.
        if (length <= maxLineLength)
            return false;
        roadErrMsg(road_, -12, "reading road: length of reference line (%g m) above %g m", length, maxLineLength);
        return true;
    }
    int update() { return RoadBuilderUpdate(road_); }
    // A value of the line that is not finite ("nan", "inf") would be taken as missing and give the
    // default in its place: the line is refused, naming it.
    bool notFinite(const std::string &keyword)
    {
        // The name is cleared before each line that is checked, so one found here belongs to the
        // current line.
        if (P.badNumber.empty())
            return false;
        roadErrMsg(road_, -10, "reading road: line %d: '%.40s' of the '%s' line is no finite number", P.LineNo,
                   P.badNumber.c_str(), keyword.c_str());
        return true;
    }
    int digitisedGeometry(const std::string &name);
    int segmentLine(const char *keyword);
    // What a segment line gives across the road: widths, margins and friction stripes.
    struct Across {
        double wl, wr, ml, mr;
        // Laid out like DefFricStripe: friction and two lateral limits, twice.
        double stripes[6];
    };
    void acrossSegment(const Across &a, double prev, double start, double len);
    int profileId(int type) { return RoadGetZProfileObjId(road_, P.linkId, type); }
    bool profileNodes(int type, std::vector<tRoadNode1D> &nodes);
    int storeProfile(int type, const std::vector<tRoadNode1D> &nodes);
    int setLonProfile(double g, double prev, double len, double end);
    int setLatProfile(int type, double v, double prev, double len, double end);
    int considerSegWidth(double wl, double wr, double prev, double len, double end);
    void considerSegMargin(double ml, double mr, double len, double end);
    void addFricBump(const double *stripes, double s0, double len);
    // The first (innermost) or outermost lane of a side of the link's first lane section.
    int laneOf(int side, bool outermost);

    // --- body lines ----------------------------------------------------------------------------
    void bumpLine(const char *kind, double base);
    void crgLine(double base);
    int finish();

    tRoad *road_;
    tRoadTxtSource *src_;
    // Start point in the first three values, heading in the fourth. The third is also the height
    // from which the elevation profile starts.
    double Origin[4] = {0, 0, 0, 0};
    // Widths now in force on the left and right. They start at 0 so that the first segment's
    // ordinary width counts as a change and gets written.
    double WL = 0.0, WR = 0.0;
    // Set while a side runs on after a negative width; the next width given then ends that run at
    // its segment start.
    int TrFlagWL = 0, TrFlagWR = 0;
    // Set when the external file brought its own widths; those on segment lines and in the
    // defaults are then not applied.
    int NoSegWidth = 0;
    bool digitised_ = false;
    double prevLen_ = -1.0;  // length of the previous segment
    double lastStart_ = 0.0; // start of the last segment (base of "+" positions)
    double lastLen_ = 0.0;   // length of the last segment
    double digS_ = 0.0;      // running s of a digitised road's "Straight" lines
    bool rawTab_ = false;    // the last line taken began with a tab
};

// Skips lines until one names the format. Returns -35 both when the source ends without such a
// line and when the version is not 4.5.
int Reader::identification(char *line)
{
    bool first = true, rawTab = false;
    while (nextLine(line, &rawTab)) {
        char version[21];
        if (sscanf(line, " FileIdent KVT-ROAD %20s", version) == 1 ||
            sscanf(line, " FileIdent KVTRoad %20s", version) == 1) {
            if (strcmp(version, "4.5") != 0)
                return -35;
            // An identification that is not the first line and begins with a tab means the road is
            // a text block inside a larger file. From here on tabs are stripped, and the first
            // line without one ends the block.
            src_->tabbed = !first && rawTab && src_->file;
            road_->fileVersion[0] = 4;
            road_->fileVersion[1] = 5;
            return 0;
        }
        first = false;
    }
    return -35;
}

// Takes twelve values in fixed order: widths, margins, road and margin friction, then the two
// stripes. Each value's present setting is its fallback, so a short line changes just the leading
// ones.
int Reader::defaultLine(char *rest)
{
    P.Tok = rest;
    double *targets[6] = {&DefWL, &DefWR, &DefML, &DefMR, &DefFricRoad, &DefFricMargin};
    bool failed = false;
    // The short circuit stops reading after the first failure, so later targets are not filled
    // from a position that no longer matches them.
    for (double *t : targets)
        failed = failed || getValOpt(t, *t) != 0;
    for (double &v : DefFricStripe)
        failed = failed || getValOpt(&v, v) != 0;
    bool error = false;
    if (failed) {
        roadErrMsg(road_, -10, "error occured while reading global road attributes");
        error = true;
    }
    // A margin of zero is read as 1.0; considerSegMargin applies the same rule to segment lines.
    if (std::fabs(DefML) < eps)
        DefML = 1.0;
    if (std::fabs(DefMR) < eps)
        DefMR = 1.0;
    // These lane defaults are shared with code outside the reader, so they must follow the widths
    // given here.
    LaneDefaultWidthL.widthStart = LaneDefaultWidthL.widthEnd = DefWL;
    LaneDefaultWidthR.widthStart = LaneDefaultWidthR.widthEnd = DefWR;
    const struct {
        double value;
        const char *text;
    } frictions[] = {{DefFricRoad, "invalid track friction  %.2f"},
                     {DefFricMargin, "invalid margin friction  %.2f"},
                     {DefFricStripe[0], "invalid stripe 1 friction  %.2f"},
                     {DefFricStripe[3], "invalid stripe 2 friction  %.2f"}};
    // Goes on after a bad value so that one read reports every negative friction before the line
    // is refused.
    for (const auto &f : frictions)
        if (f.value < 0.0) {
            roadErrMsg(road_, -10, f.text, f.value);
            error = true;
        }
    return error ? -10 : 0;
}

// Stops at the first line that is no header line and leaves it in the buffer with haveBody set, so
// the caller must handle that line before reading another. When the source or the tabbed block
// ends first, haveBody stays false.
int Reader::headerLines(char *line, bool *haveBody, std::string *digName)
{
    bool rawTab = false;
    *haveBody = false;
    while (nextLine(line, &rawTab)) {
        if (src_->tabbed && !rawTab)
            return 0;
        int n = -1, value = 0;
        char word[251];
        // With no conversion to count, a match returns 0 like some mismatches do; n tells them
        // apart, since it stays -1 unless the whole pattern was passed. The rest of the line is
        // the name, inner blanks included.
        if (sscanf(line, "DigRoad %n", &n) >= 0 && n > 0) {
            std::string name = line + n;
            while (!name.empty() && isspace(static_cast<unsigned char>(name.back())))
                name.pop_back();
            *digName = name;
        } else if (sscanf(line, "DigReverse %d", &value) == 1) {
            road_->digReverse = value != 0;
        } else if (sscanf(line, "Origin %250s", word) == 1) {
            // The scan above just proves that something follows the keyword; the numbers are read
            // again from here one by one.
            P.Tok = line + strlen("Origin");
            P.badNumber.clear();
            for (double &o : Origin) {
                double v;
                // A component that cannot be read keeps its earlier value, 0 at first.
                if (getVal(&v) == 0)
                    o = v;
            }
            // A fifth value may follow; it is consumed and not used.
            double ignored;
            getVal(&ignored);
            if (notFinite("Origin"))
                return -10;
        } else if (sscanf(line, "Default %250s", word) == 1) {
            P.badNumber.clear();
            if (defaultLine(line + strlen("Default")) < 0 || notFinite("Default"))
                return -10;
        } else {
            *haveBody = true;
            return 0;
        }
    }
    return 0;
}

// Returns -1 when there is no link, no lane section or no lane on that side, which callers must
// test. Segment widths go to lane 0, the innermost; the margin is the last entry.
int Reader::laneOf(int side, bool outermost)
{
    tLink *link = static_cast<tLink *>(roadGetObject(road_, P.linkId, nullptr));
    if (!link || !link->firstLS)
        return -1;
    tLaneSection *ls = link->firstLS;
    int n = side == 0 ? ls->nLeft : ls->nRight;
    tLane **lanes = side == 0 ? ls->left : ls->right;
    tLane *lane = n > 0 ? lanes[outermost ? n - 1 : 0] : nullptr;
    return lane ? lane->id : -1;
}

// Gives the link a single segment made from the external file, then turns the file's width series
// into lane nodes. Returns a negative code on failure, after a message.
int Reader::digitisedGeometry(const std::string &name)
{
    int idx = roadAddExtFile(road_, name.c_str(), 0);
    if (idx < 0) {
        roadErrMsg(road_, -11, "failed to use external file '%s'", name.c_str());
        return idx;
    }
    tRoadSegment seg;
    memset(&seg, 0, sizeof(seg));
    seg.kind = ROAD_SEG_FILE;
    seg.param[0] = (road_->digOptions & 1) ? 1.0 : 0.0;
    for (int k = 0; k < 3; ++k)
        seg.param[1 + k] = road_->digSmooth[k];
    for (int k = 4; k < 8; ++k)
        seg.param[k] = 1.0;
    seg.fileName = const_cast<char *>(name.c_str());
    seg.fileScale3 = seg.fileScaleXY = seg.fileScale2 = 1.0;
    seg.useElevation = road_->useElev;
    seg.useSlope = road_->useSlope;
    if (RoadAddSegment(road_, P.linkId, &seg, -1) < 0) {
        roadErrMsg(road_, -11, "failed to use external file '%s'", name.c_str());
        return -1;
    }
    // The link has no length to measure until the builder has worked through the file.
    if (update() < 0) {
        roadErrMsg(road_, -11, "failed to use external file '%s'", name.c_str());
        return -37;
    }
    if (tooLong(linkLength()))
        return -1;
    tRoadExtFile *ext = road_->extFiles[idx];
    // Width series of the file become width nodes of the first lane on each side.
    tRoadExtFData *series[2] = {ext->widthL, ext->widthR};
    for (int side = 0; side < 2; ++side) {
        tRoadExtFData *d = series[side];
        int laneId = laneOf(side, false);
        for (int i = 0; d && laneId >= 0 && i < d->count; ++i) {
            int pt = d->items[i].point;
            // A width whose point index lies outside the file's points is placed at s 0.
            double s = ext->s && pt >= 0 && pt < ext->nPoints ? ext->s[pt] : 0.0;
            tRoadNode1D n = node1D(s, d->items[i].value, 0.0);
            RoadAddNode1D(road_, laneId, &n);
        }
    }
    // A series on one side is enough to switch off the line widths for both.
    NoSegWidth = ext->widthL ? 1 : (ext->widthR ? 1 : 0);
    // Loops over the addresses of the fields so that they can be set to null after freeing;
    // otherwise the road's record would keep dangling pointers.
    for (tRoadExtFData **d : {&ext->widthL, &ext->widthR}) {
        if (*d) {
            free((*d)->items);
            free(*d);
            *d = nullptr;
        }
    }
    // From here on "Straight" lines give just what lies across the road, and turn and clothoid
    // lines are passed over.
    digitised_ = true;
    return 0;
}

bool Reader::profileNodes(int type, std::vector<tRoadNode1D> &nodes)
{
    // Emptied before the lookup, so callers may ignore the result and simply test whether nodes is
    // empty.
    nodes.clear();
    int id = profileId(type);
    if (id < 0)
        return false;
    tRoadZProfile zp{};
    int n = RoadGetZProfile(road_, id, &zp);
    if (n > 0)
        nodes.assign(zp.nodes, zp.nodes + n);
    // The node array returned belongs to the caller; it has been copied into the vector above.
    free(zp.nodes);
    return true;
}

// Replaces the whole node list of an existing profile, or creates the profile on first use.
int Reader::storeProfile(int type, const std::vector<tRoadNode1D> &nodes)
{
    tRoadZProfile zp{static_cast<int>(nodes.size()), const_cast<tRoadNode1D *>(nodes.data()), 1, 0.0};
    int id = profileId(type);
    int rv = id >= 0 ? RoadSetZProfile(road_, id, &zp) : RoadAddZProfile(road_, P.linkId, type, &zp);
    return rv < 0 ? -1 : 0;
}

// Extends the elevation by a segment of constant slope g, given as a ratio, and rounds the kink at
// the joint. The rounding reaches h to both sides: a quarter of the shorter segment, at most 200
// times the slope change. It stores without updating the builder, which the caller must do.
int Reader::setLonProfile(double g, double prev, double len, double end)
{
    double start = end - len;
    double z0 = Origin[2];
    std::vector<tRoadNode1D> nodes;
    profileNodes(ROAD_OBJ_ZP_ELEV, nodes);
    if (nodes.empty()) {
        if (std::fabs(start) < eps) {
            nodes = {node1D(0.0, z0, g), node1D(end, z0 + end * g, g)};
        } else {
            // The first slope comes after flat segments, so the road stays at z0 up to the joint.
            // With start 100, prev 100, len 60 and g 0.02, h is min(15, 4) = 4 and the nodes lie
            // at 0, 96, 104 and 160, the last one 1.2 above z0.
            double h = 0.25 * std::fmin(prev, len);
            if (std::fabs(g) >= eps)
                h = std::fmin(h, 200.0 * std::fabs(g));
            nodes = {node1D(0.0, z0, 0.0), node1D(start - h, z0, 0.0), node1D(start + h, z0 + h * g, g),
                     node1D(end, z0 + len * g, g)};
        }
        return storeProfile(ROAD_OBJ_ZP_ELEV, nodes);
    }
    // The last node is the end of the previous segment, so it is the corner where the two slopes
    // meet.
    tRoadNode1D last = nodes.back();
    double sL = last.s, zL = last.value, gL = last.slope;
    double dg = std::fabs(g - gL);
    double h = 0.25 * std::fmin(prev, len);
    if (dg > eps)
        h = std::fmin(h, 200.0 * dg);
    // A node already at sL - h would be doubled by the split below. In that case it serves as the
    // start of the rounding and the corner node moves to sL + h.
    bool one = dg <= eps || (nodes.size() > 1 && std::fabs(nodes[nodes.size() - 2].s - (sL - h)) < eps);
    if (dg < eps) {
        nodes.push_back(node1D(end, zL + len * g, g));
    } else if (one) {
        nodes.back() = node1D(sL + h, zL + h * g, g);
        nodes.push_back(node1D(end, zL + len * g, g));
    } else {
        // The corner is replaced by a point on either tangent. Going from slope 0.02 to 0 at s 100
        // and height 2, between segments of 100, h is 4: heights are 1.92 at 96 and 2 at 104.
        nodes.back() = node1D(sL - h, zL - h * gL, gL);
        nodes.push_back(node1D(sL + h, zL + h * g, g));
        nodes.push_back(node1D(end, zL + len * g, g));
    }
    return storeProfile(ROAD_OBJ_ZP_ELEV, nodes);
}

// Extends slope or camber by a segment with value v. A v of 5.0 or more means that no value was
// given: the omitted cross slope of 500 becomes 5.0 when divided by 100. Such a mark stays at the
// end of the profile until a real value or finish() replaces it.
int Reader::setLatProfile(int type, double v, double prev, double len, double end)
{
    double start = end - len;
    double h = 0.25 * std::fmin(prev, len);
    std::vector<tRoadNode1D> nodes;
    profileNodes(type, nodes);
    if (nodes.empty()) {
        if (std::fabs(start) < eps) {
            // At the road's start there is nothing to run on from, so a missing value becomes 0.
            double w = v >= 5.0 ? 0.0 : v;
            nodes = {node1D(0.0, w, 0.0), node1D(end, w, 0.0)};
        } else if (v < 5.0) {
            nodes = {node1D(0.0, 0.0, 0.0), node1D(start - h, 0.0, 0.0), node1D(start + h, v, 0.0),
                     node1D(end, v, 0.0)};
        } else {
            // The mark goes to the end node; a real value on a later segment then overwrites it
            // there.
            nodes = {node1D(0.0, 0.0, 0.0), node1D(start, 0.0, 0.0), node1D(end, v, 0.0)};
        }
    } else {
        double sL = nodes.back().s, vL = nodes.back().value;
        if (v >= 5.0) {
            // Consecutive segments without a value share one mark, which is moved along to the
            // newest end.
            if (vL < 5.0)
                nodes.push_back(node1D(end, v, 0.0));
            else
                nodes.back() = node1D(end, v, 0.0);
        } else if (vL >= 5.0) {
            // The mark sits at this segment's start. Overwriting it spreads the change over the
            // stretch without values: 0.02 at 100, nothing until 200 and then 0.04 gives 0.04 at
            // 200, reached gradually from 100.
            nodes.back().value = v;
            nodes.push_back(node1D(end, v, 0.0));
        } else if (nodes.size() > 1 && std::fabs(nodes[nodes.size() - 2].s - (sL - h)) < eps) {
            nodes.back() = node1D(start + h, v, 0.0);
            nodes.push_back(node1D(end, v, 0.0));
        } else {
            double u = start;
            // Normally the profile ends at this segment's start, and the change is spread around
            // the joint. With start 100, prev 100 and len 60, h is 15: the old value holds to 85
            // and the new one begins at 115.
            if (start - prev - sL < 0.0) {
                u = start + h;
                nodes.back().s = start - h;
            }
            nodes.push_back(node1D(u, v, 0.0));
            nodes.push_back(node1D(end, v, 0.0));
        }
    }
    if (storeProfile(type, nodes) < 0)
        return -1;
    // Updates at once, unlike setLonProfile, so segmentLine does not update again after it.
    return update() < 0 ? -1 : 0;
}

// Writes width changes into the innermost lane on each side and keeps WL and WR as the widths in
// force. A negative width means that the side has none of its own here.
int Reader::considerSegWidth(double wl, double wr, double prev, double len, double end)
{
    int lanes[2] = {laneOf(0, false), laneOf(1, false)};
    auto add = [&](int side, double s, double w, int sRef, int kind = ROAD_NODE1D_CUBIC) {
        if (lanes[side] < 0)
            return -1;
        // Flat ends: a width change is a smooth step without overshoot.
        tRoadNode1D n = node1D(s, w, kind == ROAD_NODE1D_CUBIC ? 0.0 : ROAD_NOVALUE, sRef, kind);
        RoadAddNode1D(road_, lanes[side], &n);
        return update() < 0 ? -1 : 0;
    };
    // Unchanged widths need no node. The exception is the closing call from finish() with len 0,
    // which writes the end widths when both sides differ from the defaults.
    if (std::fabs(wl - WL) < eps && std::fabs(wr - WR) < eps) {
        if (len == 0.0 && std::fabs(WL - DefWL) > eps && std::fabs(WR - DefWR) > eps) {
            if (add(0, 0.0, WL, 1) < 0 || add(1, 0.0, WR, 1) < 0)
                return -1;
        }
        return 0;
    }
    double start = end - len;
    if (std::fabs(start) < eps) {
        WL = wl;
        WR = wr;
        if (wl >= 0.0 && add(0, 0.0, wl, 0) < 0)
            return -1;
        if (wr >= 0.0 && add(1, 0.0, wr, 0) < 0)
            return -1;
        return 0;
    }
    double *W[2] = {&WL, &WR};
    int *flag[2] = {&TrFlagWL, &TrFlagWR};
    const double w[2] = {wl, wr};
    for (int side = 0; side < 2; ++side) {
        if (w[side] < 0.0) {
            // The width stays until the next change, which then runs linearly from here.
            if (add(side, start, *W[side], 0, ROAD_NODE1D_LINEAR) < 0)
                return -1;
            *flag[side] = 1;
        } else if (*flag[side]) {
            // Ends the linear run that began at the last negative width, exactly at this segment's
            // start.
            if (add(side, start, w[side], 0) < 0)
                return -1;
        } else {
            // The step is centred on the joint, half the shorter segment to each side and at most
            // 20: with 100 before and 30 now it runs from start - 15 to start + 15.
            double h = std::fmin(0.5 * std::fmin(len, prev), 20.0);
            if (add(side, start - h, *W[side], 0) < 0 || add(side, start + h, w[side], 0) < 0)
                return -1;
        }
        if (w[side] >= 0.0) {
            *W[side] = w[side];
            // Keeps the closing width equal to the latest one; without it the lane's end would
            // still carry an earlier width.
            if (add(side, 0.0, w[side], 1) < 0)
                return -1;
            *flag[side] = 0;
        }
    }
    return 0;
}

} // namespace

double defaultMargin(int side)
{
    return side == 0 ? DefML : DefMR;
}

// Keeps the width nodes of a margin sorted over [a, b] with width c; the raising form never
// lowers the margin (curbs and roadside profiles).
void adjustMargin(int side, bool raising, double a, double b, double c)
{
    // Nodes are of the constant kind, so a value holds from its node to the next and a change over
    // [a, b] takes two: c at a, and the former width again at b.
    std::vector<tRoadNode1D> &nodes = MarginNodes[side];
    double w0 = Margin[side].widthStart;
    auto node = [](double s, double w) { return node1D(s, w, ROAD_NOVALUE, 0, ROAD_NODE1D_CONST); };
    if (nodes.empty()) {
        // On a margin 1.0 wide, setting 2.0 over 50 to 80 gives nodes (50, 2.0) and (80, 1.0).
        if (!raising || c > w0) {
            nodes.push_back(node(a, c));
            nodes.push_back(node(b, w0));
        }
        return;
    }
    // Finds the first node at or after a; e is its width, or the last width when the nodes all lie
    // before a.
    size_t i = 0;
    while (i < nodes.size() && nodes[i].s < a)
        ++i;
    double e = i < nodes.size() ? nodes[i].value : nodes.back().value;
    if (i == nodes.size()) {
        if (!raising || c > e) {
            nodes.push_back(node(a, c));
            nodes.push_back(node(b, e));
        }
        return;
    }
    if (nodes[i].s > b) {
        // The interval lies wholly between two nodes, so the width of the earlier one is what must
        // return at b.
        if (i > 0 && a > nodes[i - 1].s) {
            if (raising && nodes[i - 1].value >= c)
                return;
            double before = nodes[i - 1].value;
            nodes.insert(nodes.begin() + i, {node(a, c), node(b, before)});
            return;
        }
    }
    // The plain form may also lower: the node at a is set to c first, so that the maximum taken
    // below cannot bring the old width back.
    if (!raising && std::fabs(nodes[i].s - a) < eps)
        nodes[i].value = c;
    size_t j = i + 1;
    while (j < nodes.size() && nodes[j].s <= b)
        ++j;
    // No node lies beyond b, so one is added there with the last width; it ends the raised stretch
    // and stays outside the loop below.
    if (j == nodes.size()) {
        nodes.push_back(node(b, nodes.back().value));
        j = nodes.size() - 1;
    }
    if (i > 0 && c > nodes[i - 1].value && nodes[i].s > a && (!raising || c > nodes[i].value)) {
        nodes.insert(nodes.begin() + i, node(a, c));
        // The insertion shifted the nodes, so j must move on to keep naming the first one behind
        // the stretch.
        ++j;
    }
    for (size_t k = i; k < j; ++k)
        nodes[k].value = std::fmax(nodes[k].value, c);
    if (nodes[j].s > b && c > nodes[j].value)
        nodes.insert(nodes.begin() + j, node(b, e));
}

namespace {

// Creates both margin lanes at the road's first segment; afterwards it just edits MarginNodes.
// Differences from the default or from the previous segment are written, so default margins add no
// nodes.
void Reader::considerSegMargin(double ml, double mr, double len, double end)
{
    if (std::fabs(ml) < eps)
        ml = 1.0;
    if (std::fabs(mr) < eps)
        mr = 1.0;
    double start = end - len;
    if (std::fabs(start) < eps) {
        tLink *link = static_cast<tLink *>(roadGetObject(road_, P.linkId, nullptr));
        const double widths[2] = {DefML, DefMR};
        for (int side = 0; side < 2; ++side) {
            tRoadLane lane{};
            lane.widthStart = lane.widthEnd = widths[side];
            lane.kind = ROAD_NODE1D_CONST;
            lane.type = ROAD_LANE_ROADSIDE;
            int id = link && link->firstLS ? RoadAddLane(road_, link->firstLS->id, side, &lane, -1) : -1;
            free(Margin[side].nodes);
            Margin[side] = tRoadLane{};
            MarginNodes[side].clear();
            // Reads the new lane back, since its record and nodes are the starting point for later
            // edits. The returned array is copied and freed here.
            if (id >= 0 && RoadGetLane(road_, id, &Margin[side], nullptr) == 0) {
                MarginNodes[side].assign(Margin[side].nodes, Margin[side].nodes + Margin[side].nNodes);
                free(Margin[side].nodes);
                Margin[side].nodes = nullptr;
                Margin[side].nNodes = 0;
            }
        }
        LastML = DefML;
        LastMR = DefMR;
    }
    if (std::fabs(ml - DefML) > eps || std::fabs(ml - LastML) > eps)
        adjustMargin(0, false, start, end, ml);
    LastML = ml;
    if (std::fabs(mr - DefMR) > eps || std::fabs(mr - LastMR) > eps)
        adjustMargin(1, false, start, end, mr);
    LastMR = mr;
}

void Reader::addFricBump(const double *stripes, double s0, double len)
{
    for (int k = 0; k < 2; ++k) {
        double fr = stripes[3 * k], t1 = stripes[3 * k + 1], t2 = stripes[3 * k + 2];
        // Negated comparisons also skip values that are not numbers. No stripe is made for zero
        // friction or for equal limits.
        if (!(fr > 0.0) || !(std::fabs(t1 - t2) > eps))
            continue;
        tRoadBumpFriction b{};
        b.s0 = s0;
        b.s1 = s0 + len;
        // The limits may come in either order: 1.5 and 1.0 give a stripe from t 1.0 with width
        // 0.5.
        b.t = std::fmin(t1, t2);
        b.width = std::fabs(t1 - t2);
        b.friction = fr;
        RoadAddBump(road_, P.lineId, ROAD_OBJ_BUMP_FRICTION, &b);
    }
}

void Reader::acrossSegment(const Across &a, double prev, double start, double len)
{
    double end = start + len;
    if (!NoSegWidth)
        considerSegWidth(a.wl, a.wr, prev, len, end);
    considerSegMargin(a.ml, a.mr, len, end);
    addFricBump(a.stripes, start, len);
    // Remembered for the lines that follow: start as base for "+" positions, length for markers
    // and for the next joint.
    lastStart_ = start;
    lastLen_ = len;
    prevLen_ = len;
}

// Reads and checks the whole line before touching the road. Then the segment is added, its length
// is measured, and elevation, slope, camber and the values across the road follow for that
// stretch.
int Reader::segmentLine(const char *keyword)
{
    int kind = !strcmp(keyword, "Straight")    ? ROAD_SEG_STRAIGHT
               : !strcmp(keyword, "TurnLeft")  ? ROAD_SEG_TURNLEFT
               : !strcmp(keyword, "TurnRight") ? ROAD_SEG_TURNRIGHT
               : !strcmp(keyword, "KlothLeft") ? ROAD_SEG_CLOTHLEFT
                                               : ROAD_SEG_CLOTHRIGHT;
    double first[5] = {0, 0, 0, 0, 0};
    // Relies on the order of the kind constants: straight, the two turns, then the clothoids. They
    // take 1, 2 and 5 leading values.
    int nFirst = kind == ROAD_SEG_STRAIGHT ? 1 : kind <= ROAD_SEG_TURNRIGHT ? 2 : 5;
    // A "Straight" line without a length is 100 long.
    if (kind == ROAD_SEG_STRAIGHT)
        first[0] = 100.0;
    for (int k = 0; k < nFirst; ++k)
        getValOpt(&first[k], first[k]);
    Across across;
    double grad, cross, camber, unused[2];
    getValOpt(&across.wl, DefWL);
    getValOpt(&across.wr, DefWR);
    getValOpt(&across.ml, DefML);
    getValOpt(&across.mr, DefMR);
    getValOpt(&grad, 0.0);
    getValOpt(&cross, 500.0);
    getValOpt(&camber, 0.0);
    // Two values are read just to reach the friction stripes behind them.
    getValOpt(&unused[0], 1.0);
    getValOpt(&unused[1], 1.0);
    for (double &v : across.stripes)
        getValOpt(&v, 0.0);
    if (notFinite(keyword))
        return -1;
    if (digitised_) {
        // A digitised road's "Straight" lines only give what lies across the road.
        if (kind == ROAD_SEG_STRAIGHT) {
            acrossSegment(across, prevLen_, digS_, first[0]);
            digS_ += first[0];
        }
        return 0;
    }
    tRoadSegment seg;
    memset(&seg, 0, sizeof(seg));
    seg.kind = kind;
    if (kind == ROAD_SEG_STRAIGHT) {
        seg.param[0] = first[0];
    } else if (kind <= ROAD_SEG_TURNRIGHT) {
        seg.param[0] = first[0];
        seg.param[1] = first[1];
    } else {
        seg.param[0] = first[1];
        seg.param[1] = first[2];
        // The first value is not passed on; it matters here, where a 3 makes the fourth value lose
        // its sign.
        seg.param[2] = toInt(first[0]) == 3 ? std::fabs(first[3]) : first[3];
        seg.param[3] = first[4];
    }
    // Slopes are written in percent and used as ratios: 2 becomes 0.02.
    grad /= 100.0;
    cross /= 100.0;
    // Without a cross slope the camber counts as missing too, even if the line gives one.
    if (cross >= 5.0)
        camber = 5.0;
    // Length is taken as the difference before and after the update, since turns and clothoids
    // need the builder to tell how long they are.
    double start = linkLength();
    if (RoadAddSegment(road_, P.linkId, &seg, -1) < 0 || update() < 0)
        return -1;
    double end = linkLength();
    if (tooLong(end))
        return -1;
    double len = end - start;
    double prev = prevLen_;
    std::vector<tRoadNode1D> existing;
    // The comma fills the list and then tests it. A profile begins with the first value that is
    // not zero; from then on each segment must extend it, zero or not, or it would end short.
    if ((profileNodes(ROAD_OBJ_ZP_ELEV, existing), !existing.empty()) || std::fabs(grad) >= eps)
        if (setLonProfile(grad, prev, len, end) < 0 || update() < 0)
            return -1;
    if ((profileNodes(ROAD_OBJ_ZP_SLOPE, existing), !existing.empty()) || std::fabs(cross) >= eps)
        if (setLatProfile(ROAD_OBJ_ZP_SLOPE, cross, prev, len, end) < 0)
            return -1;
    if ((profileNodes(ROAD_OBJ_ZP_CAMBER, existing), !existing.empty()) || std::fabs(camber) >= eps)
        if (setLatProfile(ROAD_OBJ_ZP_CAMBER, camber, prev, len, end) < 0)
            return -1;
    acrossSegment(across, prev, start, len);
    return 0;
}

// Reads one bump; base is 0, or the last segment's start for a "+" line. Wrong parameters drop the
// line with a message and the read goes on. The early returns come before a material name is read,
// so nothing is left to free there.
void Reader::bumpLine(const char *kind, double base)
{
    char *material = nullptr;
    if (!strcmp(kind, "Beam")) {
        double v[9];
        bool ok = true;
        for (double &x : v)
            ok = ok && getVal(&x) == 0;
        double xy = 0.0;
        ok = ok && getVal(&xy) == 0;
        if (!ok) {
            roadMsg(road_, 0, "Beam ignored: wrong parameters");
            return;
        }
        // The material name is optional, so the result is not tested.
        getString(&material);
        tRoadBumpBeam b{};
        b.s = base + v[0];
        b.t = v[1];
        b.angle = v[2];
        b.height = v[3];
        b.width = v[4];
        b.rampUp = v[5];
        b.plateau = v[6];
        b.rampDown = v[7];
        b.friction = v[8];
        b.xyMode = toInt(xy);
        // The texture length is the beam's full extent along the road: ramps of 0.5 around a
        // plateau of 1 give 2.
        b.texU = v[5] + v[6] + v[7];
        b.texV = v[4];
        b.material = material;
        RoadAddBump(road_, P.lineId, ROAD_OBJ_BUMP_BEAM, &b);
    } else if (!strcmp(kind, "Wave")) {
        double v[10];
        for (double &x : v)
            if (getVal(&x) != 0) {
                roadMsg(road_, 0, "Wave ignored: wrong parameters");
                return;
            }
        tRoadBumpWave w{};
        w.s0 = base + v[0];
        // The sixth value is a length, counted from the wave's own start.
        w.s1 = w.s0 + v[5];
        w.t = v[1];
        w.angle = v[2];
        w.amplitude = v[3];
        w.width = v[4];
        w.waveLength = v[6];
        w.friction = v[7];
        w.rampIn = w.rampOut = v[8];
        w.rampRight = w.rampLeft = v[9];
        RoadAddBump(road_, P.lineId, ROAD_OBJ_BUMP_WAVE, &w);
    } else {
        double s, t, angle, height, r1a, r1b, r2a, r2b, ninth;
        bool ok =
            getVal(&s) == 0 && getVal(&t) == 0 && getVal(&angle) == 0 && getVal(&height) == 0 && getVal(&r1a) == 0;
        ok = ok && getValOpt(&r1b, ROAD_NOVALUE) == 0 && getVal(&r2a) == 0 && getValOpt(&r2b, ROAD_NOVALUE) == 0 &&
             getVal(&ninth) == 0;
        if (!ok) {
            roadMsg(road_, 0, "Cone ignored: wrong parameters");
            return;
        }
        // A missing second size takes the first, so width equals length at the base and likewise
        // at the top.
        if (r1b == ROAD_NOVALUE)
            r1b = r1a;
        if (r2b == ROAD_NOVALUE)
            r2b = r2a;
        getString(&material);
        tRoadBumpCone c{};
        c.s = base + s;
        c.t = t;
        c.angle = angle;
        c.height = height;
        c.lenBase = r1a;
        c.lenTop = r2a;
        c.widBase = r1b;
        c.widTop = r2b;
        c.friction = ninth;
        c.material = material;
        c.xyMode = 1;
        RoadAddBump(road_, P.lineId, ROAD_OBJ_BUMP_CONE, &c);
    }
    free(material);
}

// Reads six numbers, a file name, optionally a material with two ramps, and then name=value
// options. When the sixth number is 0 the file becomes a road segment, kept for finish();
// otherwise it becomes a mesh bump at once.
void Reader::crgLine(double base)
{
    double v[6];
    char *file = nullptr, *material = nullptr;
    auto done = [&]() {
        free(file);
        free(material);
    };
    bool ok = true;
    for (double &x : v)
        ok = ok && getVal(&x) == 0;
    ok = ok && getString(&file) == 0 && file && file[0];
    double ramp[4] = {0, 0, 0, 0}; // rampU0, rampU1, rampV0, rampV1
    double imgX = 0.0, imgY = 0.0, angle = 0.0;
    int tType = 1;
    if (ok && getString(&material) >= 0) {
        double r0 = 0, r1 = 0;
        // Once a material has been read the two ramps are required; they serve both directions,
        // the first as lead-in, the second as lead-out.
        ok = getVal(&r0) == 0 && getVal(&r1) == 0;
        ramp[0] = ramp[2] = r0;
        ramp[1] = ramp[3] = r1;
    }
    if (!ok) {
        roadMsg(road_, 0, "CRG ignored: wrong parameters");
        done();
        return;
    }
    std::string option;
    // Each round moves on by at least a word or an equals sign, so the loop ends even when values
    // cannot be read.
    while (P.Tok && *(P.Tok += strspn(P.Tok, " \t;"))) {
        size_t n = strcspn(P.Tok, " \t;=");
        option.assign(P.Tok, n);
        P.Tok += n;
        if (*P.Tok != '=') {
            continue; // not an option of the form name=value
        }
        ++P.Tok;
        char *cursor = P.Tok;
        double value = 0.0;
        int iv = 0;
        bool isNumber = option == "tType" ? getIntValue(&iv, &cursor) == 0 : getDblValue(&value, &cursor) == 0;
        P.Tok = cursor;
        if (!isNumber)
            continue;
        if (option == "imgX")
            imgX = value;
        else if (option == "imgY")
            imgY = value;
        else if (option == "tType")
            tType = iv;
        else if (option == "rampU0")
            ramp[0] = value;
        else if (option == "rampU1")
            ramp[1] = value;
        else if (option == "rampV0")
            ramp[2] = value;
        else if (option == "rampV1")
            ramp[3] = value;
        else if (option == "angle")
            angle = value;
        // "uOff", "reverse", "uLen", "uDir" and "imgA" have no effect.
    }
    double s = base + v[0];
    if (v[5] == 0.0) {
        auto *pending = static_cast<PendingCRG *>(roadMemCalloc(1, sizeof(PendingCRG)));
        // The list starts with at least five places and doubles when nearly full. The new pointer
        // is kept apart until it is known to be valid, so a failed growth leaves the old list
        // usable.
        if (pending && (!road_->oldRecs || road_->nOldRecs + 1 >= road_->oldRecCapacity)) {
            int cap = road_->oldRecs ? road_->oldRecCapacity * 2 : std::max(road_->oldRecCapacity, 5);
            auto *grown = static_cast<void **>(roadMemRealloc(road_->oldRecs, cap, sizeof(void *)));
            if (grown) {
                road_->oldRecs = grown;
                road_->oldRecCapacity = cap;
            }
        }
        // A failed growth does no harm while a place is left. Without one the line is dropped and
        // its strings are freed.
        if (!pending || !road_->oldRecs || road_->nOldRecs + 1 > road_->oldRecCapacity) {
            free(pending);
            done();
            return;
        }
        tRoadSegment &g = pending->seg;
        g.kind = ROAD_SEG_FILE;
        g.param[5] = v[4];
        g.param[6] = g.param[7] = 1.0;
        g.fileName = file;
        g.meshMaterial = material;
        g.meshTexU = imgX;
        g.meshTexV = imgY;
        g.fileValue1 = ramp[0];
        g.fileValue2 = ramp[1];
        g.fileValue3 = ramp[2];
        g.fileValue4 = ramp[3];
        g.fileValue5 = v[1];
        g.fileScale3 = v[4];
        g.fileScaleXY = v[2];
        g.fileScale2 = v[3];
        g.useMesh = g.useElevation = g.useSlope = g.useCamber = 1;
        g.interpolation = tType;
        g.fileKindOut = 32;
        pending->s = s;
        road_->oldRecs[road_->nOldRecs++] = pending;
        return; // the strings now belong to the pending record
    }
    tRoadBumpMesh m{};
    m.s = s;
    m.t = v[1];
    m.angle = angle;
    m.fileName = file;
    auto clamp = [](double x, double hi) { return std::fmax(0.0, std::fmin(x, hi)); };
    // Ramps are limited to 0.5, and the first one also to s, so that it does not start before the
    // road: a ramp of 0.8 at s 0.2 becomes 0.2.
    m.leadInU = std::fmin(clamp(ramp[0], 0.5), s);
    m.leadOutU = clamp(ramp[1], 0.5);
    m.leadInV = clamp(ramp[2], 0.5);
    m.leadOutV = clamp(ramp[3], 0.5);
    for (int &u : m.fileUse)
        u = 1;
    m.zScale = v[4];
    m.uScale = v[2];
    m.vScale = v[3];
    m.interpolation = tType;
    m.texU = imgX;
    m.texV = imgY;
    m.material = material;
    RoadAddBump(road_, P.lineId, ROAD_OBJ_BUMP_MESH, &m);
    done();
}

// Empties the list but keeps its array for reuse. Setting the count to 0 makes a second call
// harmless; finish() and RoadReadX both call this.
void freePending(tRoad *road)
{
    for (int i = 0; i < road->nOldRecs; ++i) {
        auto *p = static_cast<PendingCRG *>(road->oldRecs[i]);
        if (p) {
            free(p->seg.fileName);
            free(p->seg.meshMaterial);
            free(p);
        }
        road->oldRecs[i] = nullptr;
    }
    road->nOldRecs = 0;
}

// Completes the road in a fixed order: CRG segments first, as they can change the length, then
// widths and margins up to the final end, the ends of the profiles, and the conversion last.
int Reader::finish()
{
    // A body without segments leaves no link (and an empty line cannot be updated).
    tRefLine *empty = static_cast<tRefLine *>(roadGetObject(road_, P.lineId, nullptr));
    if (empty && empty->nSegs == 0) {
        RoadDeleteLink(road_, P.linkId);
        return 0;
    }
    if (update() < 0)
        return -1;
    double L = linkLength();
    if (L < eps) {
        RoadDeleteLink(road_, P.linkId);
        return 0;
    }
    int crgFailed = 0;
    for (int i = 0; i < road_->nOldRecs && !crgFailed; ++i) {
        auto *p = static_cast<PendingCRG *>(road_->oldRecs[i]);
        tLink *link = static_cast<tLink *>(roadGetObject(road_, P.linkId, nullptr));
        // The link is looked up again in each round, and the first failure ends the insertion. A
        // failure deletes the link, so no half-built road remains.
        if (roadInsert45CRGSegment(road_, link ? link->idx : -1, p->s, p->seg) < 0)
            crgFailed = 1;
    }
    freePending(road_);
    if (crgFailed || tooLong(linkLength())) {
        RoadDeleteLink(road_, P.linkId);
        return -1;
    }
    L = linkLength();
    // The lines may cover less than the digitised geometry; the rest gets the defaults. With L 500
    // and lines up to 300, the last 200 are filled. Without such lines this call also creates the
    // margin lanes.
    if (digitised_ && digS_ < L - eps) {
        if (!NoSegWidth)
            considerSegWidth(DefWL, DefWR, prevLen_, L - digS_, L);
        considerSegMargin(DefML, DefMR, L - digS_, L);
    }
    if (!NoSegWidth)
        considerSegWidth(WL, WR, 0.0, 0.0, L);
    for (int side = 0; side < 2; ++side) {
        for (tRoadNode1D &n : MarginNodes[side]) {
            n.sRef = 0;
            n.kind = ROAD_NODE1D_CONST;
            // Margin nodes behind the final end are pulled back to it.
            n.s = std::fmin(n.s, L);
        }
        Margin[side].nNodes = static_cast<int>(MarginNodes[side].size());
        // The record borrows the vector's memory for the call below. The pointer is cleared
        // afterwards, because considerSegMargin frees it at the next read.
        Margin[side].nodes = MarginNodes[side].data();
        int laneId = laneOf(side, true);
        if (laneId >= 0)
            RoadSetLane(road_, laneId, &Margin[side]);
        Margin[side].nodes = nullptr;
        Margin[side].nNodes = 0;
        MarginNodes[side].clear();
        if (update() < 0)
            break;
    }
    tRefLine *line = static_cast<tRefLine *>(roadGetObject(road_, P.lineId, nullptr));
    double lineLen = line ? line->length : L;
    bool ok = true;
    for (int type : {ROAD_OBJ_ZP_SLOPE, ROAD_OBJ_ZP_CAMBER}) {
        std::vector<tRoadNode1D> nodes;
        if (!ok || !profileNodes(type, nodes) || nodes.size() < 2)
            continue;
        // A mark for "no value" left at the end takes the value before it: 0.02 followed by 5.0
        // ends as 0.02. This is why two nodes are required above.
        if (nodes.back().value >= 5.0)
            nodes.back().value = nodes[nodes.size() - 2].value;
        // Stretches the profile to the final length, which inserted CRG segments may have changed.
        nodes.back().s = lineLen;
        ok = storeProfile(type, nodes) == 0 && update() >= 0;
    }
    if (ok)
        for (int type : {ROAD_OBJ_ZP_ELEV, ROAD_OBJ_ZP_SLOPE, ROAD_OBJ_ZP_CAMBER})
            if (int id = profileId(type); id >= 0)
                roadObjIdSetUpdate(road_, id, 0);
    addFricBump(DefFricStripe, 0.0, L);
    // Works on positions already stored, so it must come after everything above has been placed.
    road50Combat(road_);
    return 0;
}

// Returns 0 or a negative code. Parser state starts afresh, while the values of an earlier
// "Default" line remain.
int Reader::run(const char *digFile)
{
    P = Parser{};
    ObjectListLineNo = 0;
    char line[lineCapacity + 1];
    int rv = identification(line);
    if (rv < 0)
        return rv;
    bool haveBody = false;
    std::string digName;
    if (headerLines(line, &haveBody, &digName) < 0)
        return -10;
    // The caller's file takes precedence over the "DigRoad" line; a leading "Data/Road/", ten
    // characters, is cut off.
    if (digFile) {
        digName = digFile;
        if (digName.compare(0, 10, "Data/Road/") == 0)
            digName.erase(0, 10);
    }
    if (!digName.empty()) {
        // The file may be a whole road of the current format: then it is the road.
        int rv = RoadReadInfoFile(road_, digName.c_str());
        if (rv == 0) {
            // The road is complete in this case, and the remaining lines of the old text are not
            // read.
            roadCpyStr(digName.c_str(), &road_->fileName, 1);
            return 0;
        }
        // These codes end the read. Other failures go on, and the file is then tried as digitised
        // geometry.
        for (int code : {-32, -30, -13, -12, -37, -36, -35, -10})
            if (rv == code) {
                roadErrMsg(road_, rv, "using file '%s' failed (%d)", digName.c_str(), rv);
                return rv;
            }
    }
    RoadSetDefIs45(road_, 1);
    tRoadLink p{};
    for (int k = 0; k < 3; ++k)
        p.node0[k] = p.node1[k] = Origin[k];
    p.heading0 = p.heading1 = Origin[3];
    p.friction = DefFricRoad;
    p.junction0 = -1;
    p.junction1 = -2;
    p.arm0 = p.arm1 = -1;
    p.speedType = 7;
    P.linkId = RoadAddLink(road_, &p);
    if (P.linkId < 0)
        return -12;
    P.lineId = RoadGetLinkRefLineObjId(road_, P.linkId);
    if (!digName.empty() && (rv = digitisedGeometry(digName)) < 0)
        return rv;

    bool rawTab = rawTab_;
    // The line in hand is handled before another is read, since headerLines already fetched the
    // first. The comma counts the line and keeps the condition true, so the first body line has
    // number 0.
    for (bool more = haveBody; more; more = nextLine(line, &rawTab) && (++ObjectListLineNo, true)) {
        if (src_->tabbed) {
            if (!rawTab)
                break;
            // Escapes of an infofile text block: \" and \\.
            char *w = line;
            // Unescapes in place; the write position cannot overtake the read position. Other
            // backslashes stay.
            for (const char *r = line; *r; ++r, ++w) {
                if (r[0] == '\\' && (r[1] == '"' || r[1] == '\\'))
                    ++r;
                *w = *r;
            }
            *w = '\0';
        }
        P.Tok = line;
        char *kw = P.Tok + strspn(P.Tok, " \t;");
        size_t n = strcspn(kw, " \t;");
        if (n == 0 || kw[0] == '#')
            continue;
        std::string keyword(kw, n);
        P.Tok = kw + n;
        P.badNumber.clear();
        if (keyword == "Straight" || keyword == "TurnLeft" || keyword == "TurnRight" || keyword == "KlothLeft" ||
            keyword == "KlothRight") {
            if (segmentLine(keyword.c_str()) < 0)
                return -1;
            continue;
        }
        // A "+" makes positions count from the last segment's start: with that at 100, a beam at 5
        // lies at 105. Segment keywords were matched before, so they take no "+".
        bool relative = keyword[0] == '+';
        if (relative)
            keyword.erase(0, 1);
        double base = relative ? lastStart_ : 0.0;
        if (keyword == "Beam" || keyword == "Wave" || keyword == "Cone")
            bumpLine(keyword.c_str(), base);
        else if (keyword == "Mesh")
            getMesh(road_, base);
        else if (keyword == "Curbs" || keyword == "Roadside")
            getRSD(road_, keyword == "Curbs" ? 1 : 0, base);
        else if (keyword == "CRG")
            crgLine(base);
        else if (keyword == "Marker")
            getMarker(road_, base, lastLen_);
        else if (keyword != "Patch" && keyword != "Info")
            continue; // "Cylinder" and unknown keywords: no update
        // Comes after the handlers because the numbers are checked while they are being read.
        if (notFinite(keyword) || update() < 0)
            return -1;
    }
    return finish();
}

} // namespace

} // namespace roadlib::old45

using roadlib::old45::Busy;

extern "C" {

// Entry point shared by both sources. Reads must follow one another; a second one started during
// the first is refused with -1.
int RoadReadX(tRoad *road, tRoadTxtSource *src, const char *digFile)
{
    if (!road || !src)
        return -1;
    if (Busy) {
        roadErrMsg(road, -1, "reading old road format: nested read refused, the reader is in use");
        return -1;
    }
    Busy = true;
    roadlib::old45::Reader reader(road, src);
    int rv = reader.run(digFile);
    // Early exits from run() can leave CRG records in the road's list; they are released here
    // whatever the result.
    roadlib::old45::freePending(road);
    Busy = false;
    return rv;
}

int RoadReadFile(tRoad *road, const char *path, const char *digFile)
{
    const char *why = "";
    FILE *fp = PathOpenRegular(path, "r", &why);
    if (!fp)
        return roadErrMsg(road, -32, "failed to open file '%.300s': %s", path ? path : "(null)", why);
    // The block flag starts at 0; identification() sets it if the road turns out to be embedded in
    // a larger file.
    tRoadTxtSource src{nullptr, fp, 0};
    int rv = RoadReadX(road, &src, digFile);
    fclose(fp);
    return rv;
}

// Takes an array of lines that ends with a null pointer. Reading advances the cursor in src, so
// the caller's own pointer stays where it is.
int RoadReadTxt(tRoad *road, char **lines, const char *digFile)
{
    if (!lines)
        return -1;
    tRoadTxtSource src{lines, nullptr, 0};
    return RoadReadX(road, &src, digFile);
}

} // extern "C"
