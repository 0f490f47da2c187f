// MFParams.cpp — the keys of the Magic Formula kinds: one table of every coefficient with its
// group, the version that reads it, its default and its check, and the reader that fills the
// coefficient record from a parameter handle (keys of a tire property file included).
#include "MFParams.h"

#include "Log.h"
#include "ParamGet.h"
#include "TirePriv.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>

namespace vq::tire {

namespace {

// The enumerators index groupOn in readMFParams, so their order and number must match that array;
// a group inserted here without an entry there would switch the wrong keys.
enum Group : uint8_t { Always, Long, Lat, Comb, Turn, Relax, Scale };
// V52 rows are skipped for a 6.1 record and V61 rows for a 5.2 one; Both passes either way.
enum Ver : uint8_t { Both, V52, V61 };
// Applied by checkValue. Pos refuses negative values but lets zero through, NonZero lets negative
// ones through, PosNonZero asks for both.
enum Check : uint8_t { None, Pos, NonZero, PosNonZero };
// Marks a key without default. NaN is unequal even to itself, so code that looks for this mark
// must use std::isnan, not ==.
constexpr double REQ = std::numeric_limits<double>::quiet_NaN();

// One row of the key table. The member pointer lets a single loop in readMFParams fill the record;
// it takes double members, so flags and integers such as mode or rollLaw are read by hand there.
struct KeyDef {
    const char *key;
    double MFCoef::*field;
    Group group;
    Ver ver;
    // Used when the key is absent; REQ makes the absence an error.
    double def;
    Check check;
};

#define K(key, f, g, v, d, c)       \
    {                               \
        key, &MFCoef::f, g, v, d, c \
    }
// The group follows the use of a coefficient, not the prefix of its key: Long.RBX1 stands in Comb
// and stays unread in mode 3, though Long.PCX1 is read there. Keys whose default or check depends
// on other values (Dim.ASPECT_RATIO, Vertical.Q_FZ1, Model.LONGVL, most of Roll and Range) are
// left out and read after the table. A new coefficient needs a member in MFCoefT and a row here.
const KeyDef kKeys[] = {
    K("Dim.UNLOADED_RADIUS", R0, Always, Both, REQ, PosNonZero),
    K("Dim.WIDTH", WIDTH, Always, Both, REQ, Pos),
    K("Dim.RIM_RADIUS", RIM_RADIUS, Always, Both, REQ, Pos),
    K("Dim.RIM_WIDTH", RIM_WIDTH, Always, Both, REQ, Pos),
    K("muRoad", muRoad, Always, Both, 1, PosNonZero),
    K("OperCond.NOMPRES", NOMPRES, Always, V61, REQ, PosNonZero),
    K("OperCond.INFLPRES", INFLPRES, Always, V61, REQ, None),
    K("Vertical.Q_RE0", Q_RE0, Always, V61, REQ, PosNonZero), // the free radius is Q_RE0 R0
    K("Vertical.Q_V1", Q_V1, Always, V61, REQ, None),
    K("Vertical.VERTICAL_STIFFNESS", VERTICAL_STIFFNESS, Always, Both, REQ, PosNonZero),
    K("Vertical.VERTICAL_DAMPING", VERTICAL_DAMPING, Always, Both, REQ, None),
    K("Vertical.BREFF", BREFF, Always, Both, REQ, None),
    K("Vertical.DREFF", DREFF, Always, Both, REQ, None),
    K("Vertical.FREFF", FREFF, Always, Both, REQ, None),
    K("Vertical.FNOMIN", FNOMIN, Always, Both, REQ, PosNonZero),
    K("Vertical.Q_V2", Q_V2, Always, V61, REQ, None),
    K("Vertical.PFZ1", PFZ1, Always, V61, REQ, None),
    K("Vertical.Q_FCX", Q_FCX, Always, V61, REQ, None),
    K("Vertical.Q_FCY", Q_FCY, Always, V61, REQ, None),
    K("Vertical.Q_FZ2", Q_FZ2, Always, V61, REQ, None),
    K("Model.VXLOW", VXLOW, Always, Both, 1, None),
    K("RelaxL2T.v_switch", vSwitch, Always, Both, 10, None),
    K("RelaxL2T.v_zero", vZero, Always, Both, 5, None),
    K("RelaxL2T.t_zero", tZero, Always, Both, 0.005, None),

    K("Long.PCX1", PCX1, Long, Both, REQ, None),
    K("Long.PDX1", PDX1, Long, Both, REQ, None),
    K("Long.PDX2", PDX2, Long, Both, REQ, None),
    K("Long.PDX3", PDX3, Long, Both, REQ, None),
    K("Long.PEX1", PEX1, Long, Both, REQ, None),
    K("Long.PEX2", PEX2, Long, Both, REQ, None),
    K("Long.PEX3", PEX3, Long, Both, REQ, None),
    K("Long.PEX4", PEX4, Long, Both, REQ, None),
    K("Long.PKX1", PKX1, Long, Both, REQ, None),
    K("Long.PKX2", PKX2, Long, Both, REQ, None),
    K("Long.PKX3", PKX3, Long, Both, REQ, None),
    K("Long.PHX1", PHX1, Long, Both, REQ, None),
    K("Long.PHX2", PHX2, Long, Both, REQ, None),
    K("Long.PVX1", PVX1, Long, Both, REQ, None),
    K("Long.PVX2", PVX2, Long, Both, REQ, None),
    K("Long.PPX1", PPX1, Long, V61, REQ, None),
    K("Long.PPX2", PPX2, Long, V61, REQ, None),
    K("Long.PPX3", PPX3, Long, V61, REQ, None),
    K("Long.PPX4", PPX4, Long, V61, REQ, None),

    K("Lat.PCY1", PCY1, Lat, Both, REQ, Pos),
    K("Lat.PDY1", PDY1, Lat, Both, REQ, None),
    K("Lat.PDY2", PDY2, Lat, Both, REQ, None),
    K("Lat.PDY3", PDY3, Lat, Both, REQ, None),
    K("Lat.PEY1", PEY1, Lat, Both, REQ, None),
    K("Lat.PEY2", PEY2, Lat, Both, REQ, None),
    K("Lat.PEY3", PEY3, Lat, Both, REQ, None),
    K("Lat.PEY4", PEY4, Lat, Both, REQ, None),
    K("Lat.PEY5", PEY5, Lat, V61, REQ, None),
    K("Lat.PKY1", PKY1, Lat, Both, REQ, None),
    K("Lat.PKY2", PKY2, Lat, Both, REQ, Pos),
    K("Lat.PKY3", PKY3, Lat, Both, REQ, None),
    K("Lat.PKY4", PKY4, Lat, V61, REQ, None),
    K("Lat.PKY5", PKY5, Lat, V61, REQ, None),
    K("Lat.PKY6", PKY6, Lat, V61, REQ, None),
    K("Lat.PKY7", PKY7, Lat, V61, REQ, None),
    K("Lat.PPY1", PPY1, Lat, V61, REQ, None),
    K("Lat.PPY2", PPY2, Lat, V61, REQ, None),
    K("Lat.PPY3", PPY3, Lat, V61, REQ, None),
    K("Lat.PPY4", PPY4, Lat, V61, REQ, None),
    K("Lat.PPY5", PPY5, Lat, V61, REQ, None),
    K("Lat.PHY1", PHY1, Lat, Both, REQ, None),
    K("Lat.PHY2", PHY2, Lat, Both, REQ, None),
    K("Lat.PHY3", PHY3, Lat, V52, REQ, None),
    K("Lat.PVY1", PVY1, Lat, Both, REQ, None),
    K("Lat.PVY2", PVY2, Lat, Both, REQ, None),
    K("Lat.PVY3", PVY3, Lat, Both, REQ, None),
    K("Lat.PVY4", PVY4, Lat, Both, REQ, None),
    K("Align.QBZ1", QBZ1, Lat, Both, REQ, None),
    K("Align.QBZ2", QBZ2, Lat, Both, REQ, None),
    K("Align.QBZ3", QBZ3, Lat, Both, REQ, None),
    K("Align.QBZ4", QBZ4, Lat, Both, REQ, None),
    K("Align.QBZ5", QBZ5, Lat, Both, REQ, None),
    K("Align.QBZ6", QBZ6, Lat, Both, 0, None),
    K("Align.QBZ9", QBZ9, Lat, Both, REQ, None),
    K("Align.QBZ10", QBZ10, Lat, Both, REQ, None),
    K("Align.QCZ1", QCZ1, Lat, Both, REQ, None),
    K("Align.QDZ1", QDZ1, Lat, Both, REQ, None),
    K("Align.QDZ2", QDZ2, Lat, Both, REQ, None),
    K("Align.QDZ3", QDZ3, Lat, Both, REQ, None),
    K("Align.QDZ4", QDZ4, Lat, Both, REQ, None),
    K("Align.QDZ6", QDZ6, Lat, Both, REQ, None),
    K("Align.QDZ7", QDZ7, Lat, Both, REQ, None),
    K("Align.QDZ8", QDZ8, Lat, Both, REQ, None),
    K("Align.QDZ9", QDZ9, Lat, Both, REQ, None),
    K("Align.QDZ10", QDZ10, Lat, V61, REQ, None),
    K("Align.QDZ11", QDZ11, Lat, V61, REQ, None),
    K("Align.PPZ1", PPZ1, Lat, V61, REQ, None),
    K("Align.PPZ2", PPZ2, Lat, V61, REQ, None),
    K("Align.QEZ1", QEZ1, Lat, Both, REQ, None),
    K("Align.QEZ2", QEZ2, Lat, Both, REQ, None),
    K("Align.QEZ3", QEZ3, Lat, Both, REQ, None),
    K("Align.QEZ4", QEZ4, Lat, Both, REQ, None),
    K("Align.QEZ5", QEZ5, Lat, Both, REQ, None),
    K("Align.QHZ1", QHZ1, Lat, Both, REQ, None),
    K("Align.QHZ2", QHZ2, Lat, Both, REQ, None),
    K("Align.QHZ3", QHZ3, Lat, Both, REQ, None),
    K("Align.QHZ4", QHZ4, Lat, Both, REQ, None),
    K("OverTurn.QSX1", QSX1, Lat, Both, REQ, None),
    K("OverTurn.QSX2", QSX2, Lat, Both, REQ, None),
    K("OverTurn.QSX3", QSX3, Lat, Both, REQ, None),
    K("OverTurn.QSX4", QSX4, Lat, V61, REQ, None),
    K("OverTurn.QSX5", QSX5, Lat, V61, REQ, None),
    K("OverTurn.QSX6", QSX6, Lat, V61, REQ, None),
    K("OverTurn.QSX7", QSX7, Lat, V61, REQ, None),
    K("OverTurn.QSX8", QSX8, Lat, V61, REQ, None),
    K("OverTurn.QSX9", QSX9, Lat, V61, REQ, None),
    K("OverTurn.QSX10", QSX10, Lat, V61, REQ, None),
    K("OverTurn.QSX11", QSX11, Lat, V61, REQ, None),
    K("OverTurn.QSX12", QSX12, Lat, V61, REQ, None),
    K("OverTurn.QSX13", QSX13, Lat, V61, REQ, None),
    K("OverTurn.QSX14", QSX14, Lat, V61, REQ, None),
    K("OverTurn.PPMX1", PPMX1, Lat, V61, REQ, None),

    K("Long.RBX1", RBX1, Comb, Both, REQ, None),
    K("Long.RBX2", RBX2, Comb, Both, REQ, None),
    K("Long.RBX3", RBX3, Comb, V61, REQ, None),
    K("Long.RCX1", RCX1, Comb, Both, REQ, None),
    K("Long.REX1", REX1, Comb, Both, REQ, None),
    K("Long.REX2", REX2, Comb, Both, REQ, None),
    K("Long.RHX1", RHX1, Comb, Both, REQ, None),
    K("Lat.RBY1", RBY1, Comb, Both, REQ, None),
    K("Lat.RBY2", RBY2, Comb, Both, REQ, None),
    K("Lat.RBY3", RBY3, Comb, Both, REQ, None),
    K("Lat.RBY4", RBY4, Comb, V61, REQ, None),
    K("Lat.RCY1", RCY1, Comb, Both, REQ, None),
    K("Lat.REY1", REY1, Comb, Both, REQ, None),
    K("Lat.REY2", REY2, Comb, Both, REQ, None),
    K("Lat.RHY1", RHY1, Comb, Both, REQ, None),
    K("Lat.RHY2", RHY2, Comb, Both, REQ, None),
    K("Lat.RVY1", RVY1, Comb, Both, REQ, None),
    K("Lat.RVY2", RVY2, Comb, Both, REQ, None),
    K("Lat.RVY3", RVY3, Comb, Both, REQ, None),
    K("Lat.RVY4", RVY4, Comb, Both, REQ, None),
    K("Lat.RVY5", RVY5, Comb, Both, REQ, None),
    K("Lat.RVY6", RVY6, Comb, Both, REQ, None),
    K("Align.SSZ1", SSZ1, Comb, Both, REQ, None),
    K("Align.SSZ2", SSZ2, Comb, Both, REQ, None),
    K("Align.SSZ3", SSZ3, Comb, Both, REQ, None),
    K("Align.SSZ4", SSZ4, Comb, Both, REQ, None),

    K("Turn.PECP1", PECP1, Turn, Both, REQ, None),
    K("Turn.PECP2", PECP2, Turn, Both, REQ, None),
    K("Turn.PDXP1", PDXP1, Turn, Both, REQ, None),
    K("Turn.PDXP2", PDXP2, Turn, Both, REQ, None),
    K("Turn.PDXP3", PDXP3, Turn, Both, REQ, None),
    K("Turn.PKYP1", PKYP1, Turn, Both, REQ, None),
    K("Turn.PDYP1", PDYP1, Turn, Both, REQ, None),
    K("Turn.PDYP2", PDYP2, Turn, Both, REQ, None),
    K("Turn.PDYP3", PDYP3, Turn, Both, REQ, None),
    K("Turn.PDYP4", PDYP4, Turn, Both, REQ, None),
    K("Turn.PHYP1", PHYP1, Turn, Both, REQ, None),
    K("Turn.PHYP2", PHYP2, Turn, Both, REQ, None),
    K("Turn.PHYP3", PHYP3, Turn, Both, REQ, None),
    K("Turn.PHYP4", PHYP4, Turn, Both, REQ, None),
    K("Turn.QDTP1", QDTP1, Turn, Both, REQ, None),
    K("Turn.QBRP1", QBRP1, Turn, Both, REQ, None),
    K("Turn.QCRP1", QCRP1, Turn, Both, REQ, None),
    K("Turn.QCRP2", QCRP2, Turn, Both, REQ, None),
    K("Turn.QDRP1", QDRP1, Turn, Both, REQ, None),
    K("Turn.QDRP2", QDRP2, Turn, Both, REQ, None),
    K("Contact.Q_RA1", Q_RA1, Turn, V61, 0.671, None),
    K("Contact.Q_RA2", Q_RA2, Turn, V61, 0.733, None),
    K("Contact.PA1", PA1, Turn, V52, 0.35, None),
    K("Contact.PA2", PA2, Turn, V52, 2.25, None),
    K("Contact.a_min", aMin, Turn, Both, 0.01, None),

    K("Structur.LONGITUDINAL_STIFFNESS", LONGITUDINAL_STIFFNESS, Relax, V61, REQ, PosNonZero),
    K("Structur.LATERAL_STIFFNESS", LATERAL_STIFFNESS, Relax, V61, REQ, PosNonZero),
    K("Structur.PCFX1", PCFX1, Relax, V61, REQ, None),
    K("Structur.PCFX2", PCFX2, Relax, V61, REQ, None),
    K("Structur.PCFX3", PCFX3, Relax, V61, REQ, None),
    K("Structur.PCFY1", PCFY1, Relax, V61, REQ, None),
    K("Structur.PCFY2", PCFY2, Relax, V61, REQ, None),
    K("Structur.PCFY3", PCFY3, Relax, V61, REQ, None),
    K("Long.PTX1", PTX1, Relax, V52, REQ, None),
    K("Long.PTX2", PTX2, Relax, V52, REQ, None),
    K("Long.PTX3", PTX3, Relax, V52, REQ, None),
    K("Lat.PTY1", PTY1, Relax, V52, REQ, None),
    K("Lat.PTY2", PTY2, Relax, V52, REQ, PosNonZero),
    K("Align.QTZ1", QTZ1, Relax, V52, REQ, None),
    K("Align.MBELT", MBELT, Relax, V52, REQ, None),

    K("Scale.LFZO", LFZO, Scale, Both, 1, PosNonZero),
    K("Scale.LCX", LCX, Scale, Both, 1, Pos),
    K("Scale.LMUX", LMUX, Scale, Both, 1, NonZero),
    K("Scale.LEX", LEX, Scale, Both, 1, None),
    K("Scale.LKX", LKX, Scale, Both, 1, None),
    K("Scale.LHX", LHX, Scale, Both, 1, None),
    K("Scale.LVX", LVX, Scale, Both, 1, None),
    K("Scale.LCY", LCY, Scale, Both, 1, Pos),
    K("Scale.LMUY", LMUY, Scale, Both, 1, NonZero),
    K("Scale.LEY", LEY, Scale, Both, 1, None),
    K("Scale.LKY", LKY, Scale, Both, 1, None),
    K("Scale.LHY", LHY, Scale, Both, 1, None),
    K("Scale.LVY", LVY, Scale, Both, 1, None),
    K("Scale.LRES", LRES, Scale, Both, 1, None),
    K("Scale.LTR", LTR, Scale, Both, 1, None),
    K("Scale.LMX", LMX, Scale, Both, 1, None),
    K("Scale.LVMX", LVMX, Scale, Both, 1, None),
    K("Scale.LMY", LMY, Scale, Both, 1, None),
    K("Scale.LXAL", LXAL, Scale, Both, 1, None),
    K("Scale.LYKA", LYKA, Scale, Both, 1, None),
    K("Scale.LVYKA", LVYKA, Scale, Both, 1, None),
    K("Scale.LS", LS, Scale, Both, 1, None),
    K("Scale.LSGKP", LSGKP, Scale, Both, 1, None),
    K("Scale.LSGAL", LSGAL, Scale, Both, 1, None),
    K("Scale.LGYR", LGYR, Scale, Both, 1, None),
    K("Scale.LMP", LMP, Scale, Both, 1, None),
    K("Scale.LGAX", LGAX, Scale, Both, 1, None),
    K("Scale.LGAY", LGAY, Scale, Both, 1, None),
    K("Scale.LGAZ", LGAZ, Scale, Both, 1, None),
    K("Scale.LKYC", LKYC, Scale, Both, 1, None),
    K("Scale.LKZC", LKZC, Scale, Both, 1, None),
};
#undef K

// Used for the plausibility check of ranges given in radians.
constexpr double kHalfPi = 1.5707963267948966;
// Property files write a range of +-90 degrees in radians rounded, as 1.5708 or 1.571: up to this
// much beyond pi/2 is that rounding, not a range in degrees.
constexpr double kHalfPiRounding = 5e-4;
// With these digits 90 degrees become 1.57079628, just under kHalfPi.
constexpr double kDegToRad = 0.017453292;

// Tests a value already read. The name is passed apart from the key because a message may spell it
// differently, as for Scale.LFZO.
void checkValue(KeyReader &keys, const char *name, double v, Check check)
{
    if (check == Pos || check == PosNonZero)
        keys.notNegative(name, v);
    if (check == NonZero || check == PosNonZero)
        keys.notZero(name, v);
}

// Compares the beginning of the text, case included: with the prefix "deg" both "deg" and
// "degrees" match, "dEG" does not. The parameter type fixes the list at three prefixes.
bool startsWithAny(const char *s, const char *const (&prefixes)[3])
{
    for (const char *p : prefixes)
        if (std::strncmp(s, p, std::strlen(p)) == 0)
            return true;
    return false;
}

// The files a key of the handle comes from: the tire's parameter file, and the property file
// merged into it (whose key it may be).
std::string filesOf(const KeyReader &keys)
{
    // The text serves the messages and also, in readMFParams, as part of the key that keeps a
    // warning to once per start, so two different file pairs are warned about separately.
    const std::string &prop = keys.propertyFile();
    return "file '" + std::string(infoFileName(keys.inf())) + "'" +
           (prop.empty() ? std::string() : ", property file '" + prop + "'");
}

// The exclusive limit on a key's magnitude, looked up by the group name before the first dot:
// "Long.PCX1" asks valueBound for "Long". A key without a dot, such as muRoad, or a group without
// a positive bound gets 1e9.
double boundOf(const char *key)
{
    const char *dot = std::strchr(key, '.');
    const double bound = dot != nullptr ? valueBound(std::string_view(key, size_t(dot - key))) : 0;
    return bound > 0 ? bound : 1e9;
}

// What keeps the key's value from being one finite number within a tire's bounds (valueBound), or
// nothing. The key is looked at, not read: a misspelt one is still named as nobody's.
std::string faultOf(tInfos *inf, const char *key)
{
    // An absent key is no fault here; num then lets req or opt deal with it.
    const char *v = InfoPeekStr(inf, key);
    if (v == nullptr)
        return {};
    // strtod would skip blanks by itself; they are skipped here so that a value of blanks alone is
    // recognized as empty rather than reported as not a number.
    const char *p = v;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return {}; // no value: the reader of a required key says so
    char *end = nullptr;
    const double x = std::strtod(p, &end);
    // Blanks after the number are passed over to see what follows it. When nothing was converted,
    // end equals p and the loop does not run.
    while (end != p && (*end == ' ' || *end == '\t'))
        ++end;
    std::string why;
    // A number may be followed by a comment: "0.35 # dry" is accepted, "0.35 m" is not. strtod
    // also converts "inf", "nan" and overflowing text such as "1e999", which the isfinite test
    // then refuses.
    if (end == p || (*end != '\0' && *end != '#'))
        why = "is not a number";
    else if (!std::isfinite(x))
        why = "is not a finite number";
    // strtod skips a leading line break as white space, so "\n5" would otherwise count as 5. The
    // whole text is scanned, a trailing comment included. The cast keeps bytes from 0x80 up from
    // turning negative where char is signed, which would make them look like control characters.
    for (const char *c = v; why.empty() && *c != '\0'; ++c)
        if ((unsigned char)*c < 0x20 && *c != '\t')
            why = "holds a control character";
    // The bound itself is refused as well: with 1e9, a value of 1e9 fails and 9e8 passes. By now x
    // is finite unless a reason was already found.
    if (why.empty() && !(std::fabs(x) < boundOf(key))) {
        char text[80];
        std::snprintf(text, sizeof text, "is beyond what a tire has (a magnitude below %g)", boundOf(key));
        why = text;
    }
    if (why.empty())
        return {};
    // At most 64 characters of the value are quoted, which with the quotes and colon fits the
    // buffer, so a long value does not lose its closing quote.
    char text[96];
    std::snprintf(text, sizeof text, ": '%.64s'", v);
    return why + text;
}

// A number the kind reads (def NaN: a required one), refused where its property file line or its
// value is none.
double num(KeyReader &keys, const char *key, double def = REQ)
{
    // A refused key gives its default, or 0 for a required one, so the caller can go on with the
    // remaining keys.
    if (keys.refuses(key))
        return std::isnan(def) ? 0 : def;
    // The value is judged before the reader converts it. After a fault the reading continues with
    // the default or 0, so that one start can name several bad keys; the failure shows in the
    // result of readMFParams.
    if (const std::string fault = faultOf(keys.inf(), key); !fault.empty()) {
        LogErrF(EC_Init, "%s: Value of '%s' %s, %s", keys.label().c_str(), key, fault.c_str(), filesOf(keys).c_str());
        keys.fail();
        return std::isnan(def) ? 0 : def;
    }
    // NaN decides between required and optional, so a default computed by the caller must not come
    // out as NaN, or an optional key would turn into a required one.
    return std::isnan(def) ? keys.req(key) : keys.opt(key, def);
}

// Required numbers are checked only when they were there; a missing one is already counted.
double readChecked(KeyReader &keys, const char *key, const char *name, double def, Check check)
{
    // Comparing the error count before and after shows whether num succeeded. Without it, a
    // missing PosNonZero key, returned as 0, would also be reported as zero.
    const int before = keys.errors();
    const double v = num(keys, key, def);
    if (keys.errors() == before)
        checkValue(keys, name, v, check);
    return v;
}

} // namespace

// Fills c in a fixed order: version and mode first, since they decide which keys are read, then
// the table, then the values whose defaults build on it, and mfPrepare last. fitType is 6 for
// Magic Formula 5.2 and 61 for 6.1; tireNo appears just in warnings. After false the record may be
// partly filled and is not to be used.
bool readMFParams(KeyReader &keys, MFCoef &c, int fitType, int tireNo)
{
    // Clears the whole record, so coefficients of groups or versions that are not read stay 0 and
    // flags stay false, even when c held another tire before.
    c = MFCoef{};
    c.v61 = fitType == 61;

    // Without the key the expected type is assumed. 5 counts as 6, so a file with either number
    // fits a caller that passes 6; a caller passing 5 would be refused even with no key present.
    int fit = int(keys.longOpt("Model.FITTYP", fitType));
    if (fit == 5)
        fit = 6;
    // Returns before a coefficient is read: reading keys for the wrong version would bury this
    // message under errors about missing ones.
    if (fit != fitType) {
        LogErrF(EC_Init, "%s: Wrong fit type (got %d, expected %d)", keys.label().c_str(), fit, fitType);
        keys.fail();
        return false;
    }
    // Hundreds are dropped and the two digits split: the default 14 gives relax 1 and mode 4, 114
    // gives the same, and 5 gives mode 5 without relaxation.
    const int useMode = int(keys.longOpt("Model.USE_MODE", 14) % 100);
    // A last digit of 0 is taken as mode 1, so 10 means longitudinal forces with relaxation.
    c.mode = useMode % 10 == 0 ? 1 : useMode % 10;
    c.relax = useMode / 10 >= 1;
    // Catches the last digits 6 to 9 and negative numbers, whose remainder keeps its sign in C++:
    // -4 gives mode -4.
    if (c.mode < 1 || c.mode > 5) {
        LogErrF(EC_Init, "%s: Unsupported 'Model.USE_MODE' %d", keys.label().c_str(), useMode);
        keys.fail();
        c.mode = 0;
        return false;
    }
    // In the order of Group: Always, Long, Lat, Comb, Turn, Relax, Scale. Mode 2 drops Long, mode
    // 1 drops Lat, mode 3 has both but no Comb, and mode 5 has Comb as well as Turn.
    const bool groupOn[] = {true, c.mode != 2, c.mode != 1, c.mode >= 4, c.mode == 5, c.relax != 0, true};

    // A skipped row is not even looked up, so a required key is demanded only where its group and
    // version apply. For a 5.2 tire with relaxation that means PTX1 is required and PCFX1 is not.
    for (const KeyDef &d : kKeys) {
        if (!groupOn[d.group] || (d.ver == V52 && c.v61) || (d.ver == V61 && !c.v61))
            continue;
        // the messages name the nominal-load scale with a zero
        const char *name = d.field == &MFCoef::LFZO ? "Scale.LFZ0" : d.key;
        c.*d.field = readChecked(keys, d.key, name, d.def, d.check);
    }

    // Read ahead of the rolling resistance, where it is the default of Roll.LONGVL. It is outside
    // the table because zero is refused here for 6.1 alone.
    c.LONGVL = num(keys, "Model.LONGVL", 10);
    if (c.v61)
        keys.notZero("Model.LONGVL", c.LONGVL);
    // A zero width would make the default below infinite or, with equal radii, NaN, and NaN would
    // turn the optional aspect ratio into a required key. With R0 0.31, RIM_RADIUS 0.19 and WIDTH
    // 0.2 the default is 0.6.
    const double width = c.WIDTH != 0 ? c.WIDTH : 0.2;
    c.ASPECT_RATIO = num(keys, "Dim.ASPECT_RATIO", (c.R0 - c.RIM_RADIUS) / width);
    if (c.v61) {
        // q is the vertical stiffness made dimensionless with free radius and nominal load. The
        // default of Q_FZ1 gives the load curve Q_FZ1 x + Q_FZ2 x^2, x being deflection over R0,
        // the slope q at nominal load. With 200000 N/m, 0.3 m and 4000 N, q is 15; Q_FZ2 = 14 then
        // gives sqrt(225 - 56) = 13.
        const double q = c.VERTICAL_STIFFNESS * c.R0 / c.FNOMIN;
        // The max keeps the root real when Q_FZ2 is large. 0.0 has to be its first argument:
        // std::max returns the first when the comparison is false, so a NaN from a zero FNOMIN
        // becomes 0 and the key stays optional.
        c.Q_FZ1 = num(keys, "Vertical.Q_FZ1", std::sqrt(std::max(0.0, q * q - 4 * c.Q_FZ2)));
    }
    c.rampOn = keys.longOpt("RelaxL2T.WithRamp", 0) != 0;
    // Limits of the turn-slip shape and curvature factors, applied without a message. mfPrepare's
    // invSinCrp divides by sin(pi/2 QDRP1), which a QDRP1 of 0 would make zero; 1e-6 gives a large
    // but finite factor of about 6.4e5.
    if (c.mode == 5) {
        if (c.PHYP1 <= 0)
            c.PHYP1 = 1e-6;
        if (c.PHYP4 > 1)
            c.PHYP4 = 1;
        if (c.QDRP1 <= 0)
            c.QDRP1 = 1e-6;
        if (c.QDRP2 > 1)
            c.QDRP2 = 1;
    }

    // rolling resistance, read with the longitudinal group
    c.rollLONGVL = c.LONGVL;
    // In mode 2 the Roll keys are not read: rollLaw and the rolling resistance coefficients keep
    // their zeros, and rollLONGVL keeps the model's speed.
    if (c.mode != 2) {
        // The match is exact and case-sensitive; another text, or none, leads to the QSY
        // coefficients. The keys of this law all have defaults, while QSY1 to QSY4 are required.
        if (std::strcmp(keys.str("Roll.Kind", ""), "TrqLoadVel") == 0) {
            c.rollLaw = 2;
            c.rollPress = num(keys, "Roll.Press", 220);
            c.rollA = num(keys, "Roll.a", 0.1);
            c.rollB = num(keys, "Roll.b", 2e-4);
            c.rollC = num(keys, "Roll.c", 4e-7);
            c.rollAlpha = num(keys, "Roll.alpha", -0.5);
            c.rollBeta = num(keys, "Roll.beta", 1.04);
        } else {
            // Zero must pass here, because QSY1 and QSY2 both at 0 select law 1 below.
            c.QSY1 = readChecked(keys, "Roll.QSY1", "Roll.QSY1", REQ, Pos);
            c.QSY2 = num(keys, "Roll.QSY2");
            c.QSY3 = num(keys, "Roll.QSY3");
            c.QSY4 = num(keys, "Roll.QSY4");
            if (c.v61) {
                c.QSY5 = num(keys, "Roll.QSY5");
                c.QSY6 = num(keys, "Roll.QSY6");
                c.QSY7 = num(keys, "Roll.QSY7");
                c.QSY8 = num(keys, "Roll.QSY8");
            }
            // Roll.LONGVL, where given, also replaces the reference speed of the model: with
            // Model.LONGVL 10 and Roll.LONGVL 16, both members end up 16. This has to happen
            // before mfPrepare forms their inverses.
            c.rollLONGVL = readChecked(keys, "Roll.LONGVL", "Roll.LONGVL", c.LONGVL, NonZero);
            c.LONGVL = c.rollLONGVL;
            // With both coefficients 0 the rolling resistance is taken from the shifts of Fx
            // instead of the Magic Formula terms.
            c.rollLaw = c.QSY1 == 0 && c.QSY2 == 0 ? 1 : 0;
        }
    }

    // ranges: angles in the unit of "Units.ANGLE", pressures in Pa
    const char *unit = keys.str("Units.ANGLE", "rad");
    static const char *const deg[3] = {"deg", "DEG", "Deg"}, *const rad[3] = {"rad", "RAD", "Rad"};
    const bool degrees = startsWithAny(unit, deg);
    // the tires of a car read the same files: their doubts of one file are said once
    const std::string files = filesOf(keys);
    // firstTimeThisStart stands last in the condition, so it is asked only when there is something
    // to warn about. An unknown unit does not fail the tire; its angles are used as radians.
    if (!degrees && !startsWithAny(unit, rad) && firstTimeThisStart(files + "\nUnits.ANGLE\n" + unit))
        LogWarnF(EC_Init, "MF-Tire No%d: Unknown angle unit '%.64s', assuming radians, key 'Units.ANGLE', %s", tireNo,
                 unit, files.c_str());
    // With the ranges switched off their keys are not demanded and the limits stay 0, so rangeOn,
    // not the limits, tells whether they apply.
    c.rangeOn = keys.longOpt("Range.Consider", 1) != 0;
    if (c.rangeOn) {
        c.ALPMIN = num(keys, "Range.ALPMIN");
        c.ALPMAX = num(keys, "Range.ALPMAX");
        c.CAMMIN = num(keys, "Range.CAMMIN");
        c.CAMMAX = num(keys, "Range.CAMMAX");
        c.KPUMIN = num(keys, "Range.KPUMIN");
        c.KPUMAX = num(keys, "Range.KPUMAX");
        c.FZMIN = num(keys, "Range.FZMIN");
        c.FZMAX = num(keys, "Range.FZMAX");
        if (c.v61) {
            c.PRESMIN = num(keys, "Range.PRESMIN");
            c.PRESMAX = num(keys, "Range.PRESMAX");
        }
        // The equations take radians, so the four angle limits are converted in place. Slip, load
        // and pressure limits do not depend on the unit.
        if (degrees) {
            c.ALPMIN *= kDegToRad;
            c.ALPMAX *= kDegToRad;
            c.CAMMIN *= kDegToRad;
            c.CAMMAX *= kDegToRad;
        } else {
            // The limit is about 1.5713: a rounded 1.571 passes, while 15, most likely meant as
            // degrees, is warned about. The warning changes nothing; the values are used as read.
            const double limit = kHalfPi + kHalfPiRounding;
            if ((c.ALPMIN < -limit || c.ALPMAX > limit) && firstTimeThisStart(files + "\nRange.ALP"))
                LogWarnF(EC_Init,
                         "MF-Tire No%d: Specified sideslip range does not correspond to specified angle unit "
                         "(%4.2f...%4.2f rad), keys 'Range.ALPMIN' and 'Range.ALPMAX' with 'Units.ANGLE', %s",
                         tireNo, c.ALPMIN, c.ALPMAX, files.c_str());
            if ((c.CAMMIN < -limit || c.CAMMAX > limit) && firstTimeThisStart(files + "\nRange.CAM"))
                LogWarnF(EC_Init,
                         "MF-Tire No%d: Specified inclination angle range does not correspond to specified angle "
                         "unit (%4.2f...%4.2f rad), keys 'Range.CAMMIN' and 'Range.CAMMAX' with 'Units.ANGLE', %s",
                         tireNo, c.CAMMIN, c.CAMMAX, files.c_str());
        }
    }
    // Has to follow the last change of a coefficient, since the inverses and upper bounds it
    // stores are not updated by later assignments. It also runs when errors were counted, on a
    // record that the result below then rejects.
    mfPrepare(c);
    // Counts over the life of the reader, so errors it had collected before this call make the
    // result false too.
    return keys.errors() == 0;
}

// To be called after the kind's keys are read: it goes by wasRead, and a key still to be read
// would be reported as one that changes nothing.
void warnUnread(KeyReader &keys)
{
    tInfos *inf = keys.inf();
    // The sorted order also makes the text in items the same for each tire reading the same file,
    // which the once-per-start test relies on.
    std::set<std::string> all; // the groups' keys and the table's, each once, in order
    for (const char *group : kBoundedGroups) {
        // The names are copied into the set before the list is freed. Both a null list and an
        // empty one add nothing.
        char **list = InfoListKeys(inf, group, 3);
        for (char **k = list; k != nullptr && *k != nullptr; ++k)
            all.insert(*k);
        if (list != nullptr)
            InfoFreeTxt(list);
    }
    // Adds keys that belong to no group, such as muRoad. Table keys absent from the handle do no
    // harm, as faultOf finds no fault in them.
    for (const KeyDef &d : kKeys)
        all.insert(d.key);
    PropFileNotes *notes = keys.notes();
    std::string items;
    for (const std::string &key : all) {
        // the property file's own lines are judged by their notes: a quoted text there is a text
        if (keys.wasRead(key) || key == "Roll.Kind" || (notes != nullptr && notes->fromFile(key)))
            continue;
        // An unread key with a proper number is passed over in silence; what is listed are values
        // that would have been refused had the key been read.
        if (const std::string fault = faultOf(inf, key.c_str()); !fault.empty())
            items += (items.empty() ? "value of '" : "; value of '") + key + "' " + fault;
    }
    // one warning a file, once a start: every tire of the car reads it
    const std::string file = infoFileName(inf);
    // The list of faults is part of the test, so the same file with a different list, say from a
    // tire in another mode, is warned about again.
    if (!items.empty() && firstTimeThisStart(file + '\n' + items))
        LogWarnF(EC_Init, "%s does not read these keys of file '%s', so their lines change nothing: %.1500s",
                 keys.label().c_str(), file.c_str(), items.c_str());
    // There are no notes when the reader has none to give; otherwise they report the rest of the
    // property file's own lines, which the loop above left out.
    if (notes != nullptr)
        notes->warnRest(keys.label().c_str());
}

} // namespace vq::tire
