// RoadNames.cpp - the words of the road file for enumerated properties and their codes, in both
// directions, and the 15-digit number formatter of the writer.
#include "Road.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One row of a translation table. Rows are searched from the top, so where a word or code occurs
// twice the first row decides.
struct Word {
    const char *text;
    int code;
};

// First exact match in table order, else the fallback code.
template <size_t N> int wordToCode(const Word (&table)[N], const char *text, int fallback)
{
    if (!text)
        return fallback;
    for (const Word &w : table)
        if (strcmp(text, w.text) == 0)
            return w.code;
    return fallback;
}

// Returns a pointer to a table literal or to the fallback itself; the caller must not free it.
template <size_t N> const char *codeToWord(const Word (&table)[N], int code, const char *fallback)
{
    for (const Word &w : table)
        if (w.code == code)
            return w.text;
    return fallback;
}

const Word gcsModes[] = {{"FlatEarth", 0}, {"GaussKrueger", 1}};
const Word bridgeTypes[] = {{"None", 0}, {"Standard", 1}};
// Two words share code 1 on reading. Writing uses the table below, so "Standard" comes back as
// "Type1".
const Word pillarRead[] = {{"None", 0}, {"Standard", 1}, {"Type1", 1}, {"Type2", 2}, {"Type3", 3}};
const Word pillarWrite[] = {{"None", 0}, {"Type1", 1}, {"Type2", 2}, {"Type3", 3}};
const Word segKinds[] = {
    {"Straight", ROAD_SEG_STRAIGHT},     {"TurnLeft", ROAD_SEG_TURNLEFT},
    {"TurnRight", ROAD_SEG_TURNRIGHT},   {"ClothLeft", ROAD_SEG_CLOTHLEFT},
    {"ClothRight", ROAD_SEG_CLOTHRIGHT}, {"Polynom", ROAD_SEG_POLYNOM},
    {"PointList", ROAD_SEG_POINTLIST},   {"File", ROAD_SEG_FILE},
    {"Connect", ROAD_SEG_CONNECT},
};
const Word markerRead[] = {
    {"DrvSpeed", 0}, {"DrvStop", 1}, {"Pylon", 2},          {"DrvPylon", 2},   {"Wind", 3},
    {"EnvWind", 3},  {"Trigger", 4}, {"DrivManTrigger", 4}, {"DrivManCmd", 5}, {"DrivManJump", 6},
};
// Holds one word per code, so the shorter aliases are accepted but not written: "Wind" reads as 3
// and is written as "EnvWind".
const Word markerWrite[] = {
    {"DrvSpeed", 0},       {"DrvStop", 1},    {"DrvPylon", 2},    {"EnvWind", 3},
    {"DrivManTrigger", 4}, {"DrivManCmd", 5}, {"DrivManJump", 6},
};
// Yields object types. The five LatProfile words fall on the same one, so the code alone no longer
// tells which word was read.
const Word bumpRead[] = {
    {"Friction", ROAD_OBJ_BUMP_FRICTION},
    {"Beam", ROAD_OBJ_BUMP_BEAM},
    {"Wave", ROAD_OBJ_BUMP_WAVE},
    {"Cone", ROAD_OBJ_BUMP_CONE},
    {"Mesh", ROAD_OBJ_BUMP_MESH},
    {"LatProfile", ROAD_OBJ_BUMP_LATPROFILE},
    {"LatProfileML", ROAD_OBJ_BUMP_LATPROFILE},
    {"LatProfileRSL", ROAD_OBJ_BUMP_LATPROFILE},
    {"LatProfileMR", ROAD_OBJ_BUMP_LATPROFILE},
    {"LatProfileRSR", ROAD_OBJ_BUMP_LATPROFILE},
};
// Has its own numbering from 0 to 7, in which the RSL and RSR profiles stay separate from the
// plain one.
const Word bumpWrite[] = {
    {"Beam", 0},       {"Cone", 1},          {"Friction", 2},      {"Mesh", 3},
    {"LatProfile", 4}, {"LatProfileRSL", 5}, {"LatProfileRSR", 6}, {"Wave", 7},
};
// "undefined" is written for 7 but never compared on reading.
const Word speedRead[] = {
    {"urban", 0}, {"countryroad", 1}, {"motorway", 2}, {"roundabout", 3}, {"ramp", 4}, {"dirttrack", 5}, {"user", 6},
};

} // namespace

extern "C" {

// An unknown or null word gives 2, for which RoadGCSMode2Str returns an empty word.
int RoadGCSStr2Mode(const char *text)
{
    return wordToCode(gcsModes, text, 2);
}

const char *RoadGCSMode2Str(int mode)
{
    return codeToWord(gcsModes, mode, "");
}

int RoadBridgeStr2Type(const char *text)
{
    return wordToCode(bridgeTypes, text, -99);
}

// Every code except 0 is written as "Standard", including the -99 that marks an unknown word.
const char *RoadBridgeType2Str(int type)
{
    return type == 0 ? "None" : "Standard";
}

int RoadBridgePillarStr2Type(const char *text)
{
    return wordToCode(pillarRead, text, -99);
}

// A code outside 0 to 3 becomes "Standard", which reads back as 1.
const char *RoadBridgePillarType2Str(int type)
{
    return codeToWord(pillarWrite, type, "Standard");
}

// Only one word is known, and its code is 0; the reverse direction therefore ignores its argument.
int RoadTunnelStr2Type(const char *text)
{
    return text && strcmp(text, "Standard") == 0 ? 0 : -99;
}

const char *RoadTunnelType2Str(int)
{
    return "Standard";
}

int RoadSegStr2Type(const char *text)
{
    return wordToCode(segKinds, text, 9);
}

const char *RoadSegType2Str(int kind)
{
    return codeToWord(segKinds, kind, "");
}

int RoadMarkerStr2Type(const char *text)
{
    return wordToCode(markerRead, text, -1);
}

const char *RoadMarkerType2Str(int kind)
{
    return codeToWord(markerWrite, kind, "Unknown");
}

int RoadBumpStr2Type(const char *text)
{
    return wordToCode(bumpRead, text, -1);
}

const char *RoadBumpType2Str(int kind)
{
    return codeToWord(bumpWrite, kind, "Unknown");
}

int RoadSpeedStr2Type(const char *text)
{
    return wordToCode(speedRead, text, 7);
}

// One table serves both directions here, as each code has a single word.
const char *RoadSpeedType2Str(int type)
{
    return codeToWord(speedRead, type, "undefined");
}

// buf needs room for 24 characters. The longest exponent form, such as -1.234567890123456e-100,
// has 23 and the terminator. Returning buf lets the call stand directly in an argument list.
char *RoadDbl2Str(char *buf, int expFlag, double value)
{
    if (!buf)
        return buf;
    buf[0] = '\0';
    // The exponent form is chosen before the test for zero, so a value such as 1e-12 keeps its
    // digits there, while the short form writes it as 0. That test also keeps a negative zero from
    // appearing as -0.
    if (expFlag)
        snprintf(buf, 24, "%.*e", 15, value);
    else if (std::fabs(value) < 1e-9)
        snprintf(buf, 24, "0");
    else
        snprintf(buf, 24, "%.*g", 15, value);
    return buf;
}

} // extern "C"
