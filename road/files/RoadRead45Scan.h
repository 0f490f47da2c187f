// RoadRead45Scan.h - scanner and shared parser state of the old text road format, used by the
// reader of segments and profiles and by the reader of object and marker lines. Internal to the
// road library (C++ only).
#pragma once

#include "Road.h"
#include "RoadRead45.h"

#include <cstdint>
#include <string>

namespace roadlib::old45 {

// Parser state shared by the modules of the old-format reader; one read at a time.
struct Parser {
    char *Tok = nullptr;   // scanner position in the current line
    int LineNo = 0;        // lines taken from the source
    int TLC = 0;           // running number of unnamed traffic lights
    int linkId = -1;       // the single link being built
    int lineId = -1;       // its reference line
    std::string badNumber; // the first token of the current line that is no finite number
};
extern Parser P;

// Next token as a number: 0, or 1 for a missing value ("-", no token, or a "$" token without
// "=", which is pushed back) and for one that is not finite (kept in P.badNumber for the line's
// error).
int getVal(double *out);
// As getVal, but a missing value gives def (0); only a pushed-back "$" token gives 1.
int getValOpt(double *out, double def);
int getRowVal(const char *token, double *out);
// Next token of exactly one character other than "-": 0, else 1.
int getChar(char *out);
// Next token as a new text (the caller frees it): 0; 1 for the default marker "- "; -1 none.
int getString(char **out);
int getStringValue(char **out);
// Skips blanks and "=" at the cursor, then the whole next token must convert: 0, 1 bad, -1 none.
int getIntValue(int *out, char **cursor);
int getDblValue(double *out, char **cursor);
int isDouble(const char *text, double *out);
// A number of the text as an int field: truncated, and held to the range of int.
inline int toInt(double v)
{
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    return v < 2147483647.0 ? static_cast<int>(v) : INT32_MAX;
}
// One ";"-separated row of the current line into dst: 0, 1 at the end of the line, -1 too long.
int getRow(int maxLen, char *dst);

// Object and marker lines (the second module of the reader).
void getMarker(tRoad *road, double base, double lastLen);
void getRoadMarking(tRoad *road, double s, double len, bool toEnd);
void getMesh(tRoad *road, double base);
void getRSD(tRoad *road, int curb, double base);
int getPos(const char *item);
int getMountType(char c);
// Pairs of numbers; (0, 0) put in front when missing; repeats skipped. The count, or -1.
int readPointList(const char *text, double (**out)[2]);
// Margin width of the "Default" line of a side (0 left, 1 right).
double defaultMargin(int side);
// Raises (or, in plain form, sets) the width of a margin over [a, b] (side 0 left, 1 right).
void adjustMargin(int side, bool raising, double a, double b, double c);

} // namespace roadlib::old45
