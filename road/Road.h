/* Road.h - public interface of the road library: the road handle with its settings, hooks and
 * reports, the object-id registry, element lists and 1D node lists, reference lines, segments,
 * links, height profiles, lane sections, lanes and offsets, junctions with their surface, the
 * connections between links and junctions, external geometry files, item combs, the builder with
 * its lookup structure and auto-completion, plane geometry tools and the enumeration words of the
 * road file. Bumps, markers and the marker search have headers of their own, included here, and
 * so have sensor objects, sign queries, line tracks, the road files of the current format, the
 * binary digitised-road file, the conversion of older networks and the old text format. Records
 * are in RoadTypes.h. */
#pragma once

#include "RoadTypes.h"
#include "RoadCurve.h"
#include "RoadMarker.h"
#include "RoadBump.h"
#include "RoadMarkerSearch.h"
#include "RoadSensorObj.h"
#include "RoadTrfSign.h"
#include "RoadTrack.h"
#include "RoadEval.h"
#include "RoadFile.h"
#include "RoadBinDig.h"
#include "RoadLegacyConvert.h"
#include "RoadRead45.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
/* Both numbers count parameters from 1: the first is the position of the format text, the second
   that of the first variable argument. In roadErrMsg the order is road, code, fmt, then the
   values, hence (3, 4). A parameter inserted before fmt needs both numbers raised, or the compiler
   checks the wrong argument. */
#define ROAD_PRINTF(fmtIdx, argIdx) __attribute__((format(printf, fmtIdx, argIdx)))
#else
/* Other compilers get an empty expansion: the prototypes stay the same, but a value that does not
   fit its format goes unreported there. */
#define ROAD_PRINTF(fmtIdx, argIdx)
#endif

/* ---------------------------------------------------------------------------------------------
 * Library identity
 * ------------------------------------------------------------------------------------------- */
extern const char RoadLibVersion[];
/* The texts around this number are arrays of unstated length, so sizeof cannot be applied to them
   from here; strlen gives their length. */
extern const int RoadLibVersionMajor;
extern const char RoadLibId[];
extern const char RoadLibArch[];
extern const char RoadLibCompileDate[];
extern const char RoadLibCompileTime[];
extern const char RoadLibCompileFlags[];

/* ---------------------------------------------------------------------------------------------
 * Hooks: process-wide, replaced by the host before handles are used
 * ------------------------------------------------------------------------------------------- */
extern void (*RoadLogInfo)(const char *fmt, ...);
/* The log hooks are function pointers without ROAD_PRINTF, so the compiler does not check values
   against the format here. The warning and error hooks take the error class before the format, the
   information hook takes none; a replacement must match its own pointer's signature exactly. */
extern void (*RoadLogWarn)(int errClass, const char *fmt, ...);
extern void (*RoadLogErr)(int errClass, const char *fmt, ...);
/* Differs from the function roadProgress by one letter's case and by its arguments: the hook takes
   the message before the kind and gets no road handle, while roadProgress takes road, kind and
   then message. */
extern int (*RoadProgress)(const char *msg, int kind, double percent, double second);
extern int (*RoadProgressInit)(void);
extern int (*RoadProgressCleanup)(void);
/* The two corners are written into the caller's arrays of three doubles each, and the return value
   stays separate from the box and the flag. */
extern int (*RoadGetObjectBB)(const char *fname, double bbMin[3], double bbMax[3], int *flag);
/* Display list of a sign type (name, variant, the two values): its id (negative for none) and
 * the board size. */
extern int (*RoadGetTrfSignDspList)(const char *name, const char *variant, float val0, float val1, float *width,
                                    float *height);
/* A light is identified by its kind alone, whereas the sign hook above needs name, variant and two
   values. The size comes back through the two pointers here as well. */
extern int (*RoadGetTrfLightDspList)(int kind, float *width, float *height);
extern int (*roadGetTerrainZ)(tRoad *road, double *res, double x, double y);
extern int (*roadGetArea)(tRoad *road, int id, tRoadArea *area);
/* The area record is not const, so a replacement for this hook may also write into it; the caller
   should not count on its record being unchanged after the call. */
extern int (*roadSetArea)(tRoad *road, int id, tRoadArea *area);
extern void (*roadDrawAddObject)(tRoad *road, tRoadObj *obj);
extern void (*roadDrawDelObject)(tRoad *road, tRoadObj *obj);
extern void (*roadDrawDelete)(tRoad *road);
extern void (*roadDeleteOGL)(tRoad *road);
extern void (*roadDeleteTerrain)(tRoad *road);

/* Road data directories: null-terminated table of owned texts (never itself null). */
extern char **RoadDataDirs;

/* ---------------------------------------------------------------------------------------------
 * Handle, settings
 * ------------------------------------------------------------------------------------------- */
tRoad *RoadNew(void);
/* The handle is passed by value, so the caller's own variable still holds the old address
   afterwards and must be set to null or dropped by the caller. */
void RoadDelete(tRoad *road);

/* Settle the mode before texts are fetched: in mode 1 the getters hand out the handle's own texts,
   and code that releases what it fetched would then free memory the handle still uses. */
void RoadSetMode(tRoad *road, int mode);
const char *RoadGetFName(const tRoad *road);
void RoadSetAutoBridge(tRoad *road, int flag);
int RoadGetAutoBridge(const tRoad *road);
void RoadSetPathMode(tRoad *road, int mode);
int RoadGetPathMode(const tRoad *road);
void RoadSetVerbose(tRoad *road, int flag);
void RoadSetValid(tRoad *road, int flag);
int RoadIsValid(const tRoad *road);
int RoadIsEmpty(const tRoad *road);
int RoadIsDirty(const tRoad *road);
void RoadSetDirty(tRoad *road, int flag);
void RoadSetSaved(tRoad *road);
void RoadSetDefIs45(tRoad *road, int flag);
int RoadDefIs45(const tRoad *road);
void RoadSetErrorMsgPrefix(tRoad *road, const char *prefix);
const char *RoadGetErrorMsgPrefix(const tRoad *road);
void RoadSetFileDigPtsMinDist(tRoad *road, double dist);
void RoadSetCountry(tRoad *road, const char *country);
/* Unlike RoadGetFName this returns a writable char pointer, so the type does not tell who owns the
   text. That follows from the mode: in shared-text mode it belongs to the handle and must be
   neither freed nor changed. */
char *RoadGetCountry(const tRoad *road);
void RoadSetCountryFB(tRoad *road, const char *country);
char *RoadGetCountryFB(const tRoad *road);
int RoadSetSpeedByTypeUnit(tRoad *road, const char *unit);
char *RoadGetSpeedByTypeUnit(const tRoad *road);
int RoadSetSpeedByType(tRoad *road, int type, double speed);
double RoadGetSpeedByType(const tRoad *road, int type);
double RoadGetSpeedByTypeMS(const tRoad *road, int type);
int RoadAddSetting(tRoad *road, int id, const int *value);
/* The three settings calls pass the value by address. Only this one writes to it, so the caller
   provides an int that can be written. */
int RoadGetSetting(const tRoad *road, int id, int *value);
int RoadSetSetting(tRoad *road, int id, const int *value);
/* The record comes by value, but only its members are copied: text pointers in the copy still
   point to the caller's texts, which therefore have to stay alive during the call. */
int RoadSetMovie(tRoad *road, tRoadMovie movie);
int RoadGetMovie(const tRoad *road, tRoadMovie *movie);
int RoadSetCreatorStr(tRoad *road, const char *creator);
int roadSetMovieTerrainFName(tRoad *road, const char *fname);
void roadUseNewFeat(tRoad *road);
int roadRelease(const tRoad *road, int level, int mask);
int roadIsLittleEndian(void);

/* Shared-text mode (mode 1): getters hand out the handle's own texts. */
int roadSharedText(const tRoad *road);
/* Mode 1 while no file is being read. */
int roadMode1Active(const tRoad *road);

/* Copies visualisation settings into a record (created when *rec is null); -4 without memory. */
int roadMovieRecSet(tRoadMovieRec **rec, const tRoadMovie *movie);
/* Fills a tRoadMovie from a record: copies of the texts, or the record's own in shared mode. */
void roadMovieRecGet(const tRoad *road, const tRoadMovieRec *rec, tRoadMovie *movie);
/* Takes the address of the record pointer, not the record, because roadMovieRecSet reads that same
   slot: it creates a record only when the slot is null. An old address left there would be taken
   for a live record. */
void roadMovieRecDelete(tRoadMovieRec **rec);

/* ---------------------------------------------------------------------------------------------
 * Reporting
 * ------------------------------------------------------------------------------------------- */
int roadErrMsg(tRoad *road, int code, const char *fmt, ...) ROAD_PRINTF(3, 4);
/* Takes a finished text, so a percent sign in it is an ordinary character. The order is text
   before code, the reverse of roadErrMsg. */
int roadAddError(tRoad *road, const char *text, int code);
int RoadGetErrorList(const tRoad *road, tRoadErrEntry **list);
void RoadClearErrorList(tRoad *road);
void roadDeleteErrorList(tRoad *road);
int roadMsg(tRoad *road, int kind, const char *fmt, ...) ROAD_PRINTF(3, 4);
/* The unformatted counterpart of roadMsg: the text is passed as it is, and values have to be
   formatted into it beforehand. */
int roadAddMsg(tRoad *road, int kind, const char *text);
/* The list is an array of text pointers whose address is stored in the caller's variable, so pass
   the address of a char ** variable rather than an array of your own. */
int RoadGetMsgList(const tRoad *road, int kind, char ***list);
void RoadClearMsgList(tRoad *road, int kind);
/* Messages are held per kind while errors have one list of their own. Dropping everything
   therefore takes one call for each kind in use plus roadDeleteErrorList. */
void roadDeleteMsgList(tRoad *road, int kind);

/* ---------------------------------------------------------------------------------------------
 * Files, texts, materials, time
 * ------------------------------------------------------------------------------------------- */
void RoadSetDataDirectories(const char *const *dirs);
/* Has no road argument, so the outcome can depend on process-wide data such as RoadDataDirs, but
   not on the settings of a particular handle. */
int RoadCheckPath(const char *name, char **out);
void roadCpyStr(const char *src, char **slot, int owned);
/* Equal texts give equal values, but different texts can share one, so a match has to be confirmed
   by comparing the texts themselves. */
unsigned roadHashFcn(const char *text);
void roadSetMaterial(tRoadMaterial *material, const char *text, double texU, double texV);
void roadFreeMaterial(tRoadMaterial *material);
void roadDeleteMData(tRoadMeshGrid **grid);
void roadDeleteArea(tRoad *road);
void roadDeleteExtFile(tRoad *road, tRoadExtFile **file);
void RoadDeleteMappingLists(tRoad *road);
void roadDeleteTrfSignTypeTable(tRoad *road);
double RoadGetSysTime(void);
/* The kind comes before the message here, the other way round from the RoadProgress hook; keep
   that in mind when passing the arguments on. */
int roadProgress(tRoad *road, int kind, const char *msg, double percent, double second);

/* Memory wrappers: every element of the library is allocated through them. Count and size are
 * checked: a negative value or a product beyond the address range gives null. */
void *roadMemAlloc(int count, int size);
void *roadMemCalloc(int count, int size);
/* The count and size check can give null here too, so hold the result in a separate variable until
   it is tested; assigning it straight to the only pointer to the block would lose the address. */
void *roadMemRealloc(void *block, int count, int size);
/* The old count is needed because a block does not tell how many elements it holds. Growing from 4
   to 6 elements of 8 bytes, the added part begins at byte 32 and ends at byte 47. */
void *roadMemRecalloc(void *block, int oldCount, int newCount, int size);
/* Takes the highest index needed, not a count: with a capacity of 8, index 7 still fits and index
   8 calls for growth. Block and capacity are passed by address because both change together.
   Growth may move the block, so pointers into it must be fetched again afterwards. */
void *roadMemCheckAndRealloc(void **block, int neededIdx, int *capacity, int size);
char *roadStrDup(const char *text);

/* ---------------------------------------------------------------------------------------------
 * Object-id registry
 * ------------------------------------------------------------------------------------------- */
int roadAddObject(tRoad *road, int parentId, int type, void *data, int requestedId);
/* Works by id alone. Ids the host has kept for this object are plain numbers and do not change
   with the call, so they have to be dropped by whoever stored them. */
void roadDeleteObject(tRoad *road, int id);
void *roadGetObject(const tRoad *road, int id, int *type);
/* Gives the registry entry, which the functions taking a tRoadObj need, such as
   roadObjectNeedsUpdate and roadObjectDrawn. roadGetObject instead gives an untyped pointer and
   reports its type through a parameter. */
tRoadObj *roadGetObjEntry(const tRoad *road, int id);
void *roadGetParentObject(const tRoad *road, int id, int *type);
int roadIsValidObjId(const tRoad *road, int id);
/* Compared with roadIsValidObjId this one also takes the expected type, a context text and a
   writable handle, which lets it report a mismatch; use the other for a plain test on a const
   handle. */
int roadCheckObjId(tRoad *road, const char *context, int id, int expectedType);
/* Copies of the old id held outside the library are plain ints and do not follow the change, so
   the caller has to replace them. */
int roadChangeObjId(tRoad *road, int oldId, int newId);
void roadSetFirstFreeObjectId(tRoad *road, int id);
int roadObjIdSetUpdate(tRoad *road, int id, int isNew);
int roadObjectNeedsUpdate(const tRoadObj *obj);
int roadObjectUpdated(tRoad *road, tRoadObj *obj);
unsigned roadObjectNeedsDraw(const tRoadObj *obj, unsigned mask);
/* Query and acknowledgement both work with a bit mask, so several users with bits of their own can
   follow the same object. Pass the same bits here as were asked for in roadObjectNeedsDraw, or
   another user's drawing may be marked as done. */
int roadObjectDrawn(tRoadObj *obj, unsigned mask);
void roadReflineSOMBSetUpdate(tRoad *road, tRefLine *line);
tRoadObj *roadSOMBGetParentObject(tRoad *road, int itemType, tRoadObj *parent, int *attachId);
tRoadItemList *roadObjectGetItemList(const tRoadObj *obj, int kind);
int roadIsBumpType(int type);
int roadIsMarkerType(int type);
/* The three type tests need only the type number, no handle, so they can be used before an object
   exists. */
int roadIsSensorObjType(int type);

int RoadGetObjectType(const tRoad *road, int id);
const char *RoadObjectType2Str(int type);
int RoadGetObjectCount(const tRoad *road);
int RoadGetMaxUsedObjectId(const tRoad *road);
int RoadGetParentObjectId(const tRoad *road, int id, int *parentType);
int RoadGetParentObjectType(const tRoad *road, int id);
int RoadObjIdGetRootObjId(tRoad *road, int id);
/* The id comes last here, after type and direction, while most neighbours take it right after the
   road. All three are ints, so swapped arguments compile without a message. */
int RoadObjIdGetNextObjId(tRoad *road, int expectedType, int dir, int id);
int RoadObjIdGetInternalId(const tRoad *road, int id);
int RoadSetObjectUserType(tRoad *road, int id, int userType);
int RoadGetObjectUserType(tRoad *road, int id);
int RoadSetObjectTag(tRoad *road, int id, const char *tag);
const char *RoadGetObjectTag(tRoad *road, int id);
/* The pointer is untyped, so the compiler accepts the address of anything; the setter and the
   getter have to agree on the record behind it. */
int RoadSetObjectNamedValues(tRoad *road, int id, void *values);
int RoadGetObjectNamedValues(tRoad *road, int id, void *values);
/* Link index and object id are two separate number ranges, both plain ints. RoadGetLinkInfo and
   roadLinkError take the index, RoadGetLink and RoadSetLink the object id. This call leads from
   index to id and RoadLinkObjIdGetLinkId leads back; mixing them up compiles and addresses a
   different link or none. */
int RoadLinkIdGetLinkObjId(const tRoad *road, int linkIdx);
int RoadLinkIdGetRefLineObjId(const tRoad *road, int linkIdx);
int RoadJuncIdGetJuncObjId(const tRoad *road, int juncIdx);
int RoadLinkObjIdGetLinkId(tRoad *road, int id);
int RoadJuncObjIdGetJuncId(tRoad *road, int id);
/* Takes an object id, while RoadLinkIdGetRefLineObjId gives the same kind of result from a link
   index. */
int RoadGetLinkRefLineObjId(tRoad *road, int id);
int RoadObjectDependsOn(tRoad *road, int id);
int RoadObjIdGetInfo(tRoad *road, int id, int type, tRoadObjIdInfo *info);
/* The converted value is the return value itself, so no separate status tells a failure from a
   result. RoadObjectConvertT differs: it returns an int and converts in place. */
double RoadObjectConvertS(tRoad *road, int id, int fromRef, int toRef, double value);

/* In this group the list is handed over by storing its address in *ids. Pass the address of an int
   pointer, not a buffer you allocated, whose address would be overwritten and lost. */
int RoadGetLinkObjIds(const tRoad *road, int **ids);
int RoadGetJunctionObjIds(const tRoad *road, int **ids);
int RoadGetJunctionArmObjIds(tRoad *road, int juncId, int **ids);
int RoadGetRefLineObjIds(tRoad *road, int id, int **ids);
int RoadGetLaneSectionObjIds(tRoad *road, int linkId, int **ids);
int RoadGetSegmentObjIds(tRoad *road, int id, int **ids);
int RoadGetZProfileObjId(tRoad *road, int linkId, int profileType);
int RoadGetLaneObjIds(tRoad *road, int lsId, int side, int **ids);
int RoadGetRouteObjIds(tRoad *road, int linkId, int **ids);
int RoadGetAllChildObjIds(tRoad *road, int id, int **ids);

/* ---------------------------------------------------------------------------------------------
 * Generic object dispatch and object geometry
 * ------------------------------------------------------------------------------------------- */
int RoadAddObject(tRoad *road, int parentId, int side, int type, void *params, int position);
/* The type number says which record lies behind the untyped params pointer, and the two must
   agree: the compiler cannot notice when a link's type goes with a lane's record, and reading or
   writing would then run over the wrong layout. */
int RoadGetObject(tRoad *road, int id, int type, void *params);
int RoadSetObject(tRoad *road, int id, int type, void *params);
int RoadDeleteObject(tRoad *road, int id);
int RoadGetObjectXY(tRoad *road, int id, double xy[2], double fraction);
int RoadObjectGetInfo(tRoad *road, int id, tRoadObjInfo *info);
/* The value in *t is both input and output, so keep a copy if the old one is still needed. The
   station s is required because widths and offsets vary along the link: the same t can convert
   differently at another s. */
int RoadObjectConvertT(tRoad *road, int linkId, int fromRef, int toRef, double *t, double s);
int roadUpdateObject(tRoad *road, int id);
int RoadAddNode1D(tRoad *road, int parentId, const tRoadNode1D *node);

/* ---------------------------------------------------------------------------------------------
 * Reference lines and segments
 * ------------------------------------------------------------------------------------------- */
int RoadAddRefLine(tRoad *road, int juncId, const tRoadRefLine *p);
/* The pattern of the lower-case adding functions: same job as the upper-case one, plus an id the
   caller asks for. Segments, height profiles, links, lane sections, lanes, offsets and junctions
   repeat it. */
int roadAddRefLine(tRoad *road, int juncId, const tRoadRefLine *p, int wantedId);
int RoadGetRefLine(tRoad *road, int id, tRoadRefLine *out);
int RoadSetRefLine(tRoad *road, int id, const tRoadRefLine *p);
int RoadDeleteRefLine(tRoad *road, int id);
int roadDeleteRefLine(tRoad *road, tRefLine *line);
int roadInitRefLineNodes(tRoad *road, tRefLine *line, int sRef);
int roadInitRefLineSeg(tRefLine *line);

/* The segment record is not const, unlike the record of a reference line, so it may come back
   changed; do not reuse it for another segment without filling it again. */
int RoadAddSegment(tRoad *road, int id, tRoadSegment *seg, int beforeId);
int roadAddSegment(tRoad *road, int lineId, tRoadSegment *seg, int beforeId, int wantedId);
int RoadSetSegment(tRoad *road, int id, tRoadSegment *seg);
int RoadGetSegment(tRoad *road, int id, tRoadSegment *out);
void RoadDeleteSegment(tRoad *road, int id);
/* Returns a status, while RoadDeleteSegment returns nothing; use this one where the outcome
   matters. */
int roadDeleteSegment(tRoad *road, int id);

/* Clothoid coordinates at arc position s for parameter A. */
double roadClothX(double s, double A);
/* On a clothoid the curvature grows as s / A², so the heading is s² / (2A²). For s = 50 and A =
   100 the curvature is 0.005, the heading 0.125 rad, and the point lies near x = 49.92, y = 2.08.
   A must not be 0, since it stands in the divisor. */
double roadClothY(double s, double A);

/* Internal operations on segments, shared by the reference-line modules and the road files. */
double getSegLength(tRoad *road, tRefLineSeg *seg);
/* End pose from a start pose (reverse 0), or the start pose of the mirrored segment from its end
 * pose (reverse 1, the segment turns into that mirror image). 0, or -1 for kinds without one. */
int getSegNode(tRoad *road, tRefLineSeg *seg, int reverse, double point[2], double dir[2]);
/* Leads from the public segment record to the internal one. The source is const, so everything
   that has to be adapted is written to the internal segment. */
int cpRoadSeg2Seg(tRoad *road, const tRoadSegment *src, tRefLineSeg *seg);
int cutSegmentAtEnd(tRefLineSeg *seg, double x);
/* Neither cut function gets a road handle, so neither can report through roadErrMsg; the return
   value is what the caller has to check. */
int cutSegmentAtFront(tRefLineSeg *seg, double x);
int adjustRefLineNode0(tRoad *road, tRefLine *line, int inserted);
void adjustPos(tRoad *road, int objId, tLink *link, int refId, void *objData, double ds);
void roadFreeSegment(tRoad *road, tRefLineSeg *seg);

/* Reference-line update, reversal, conversion */
int roadUpdateRefLine(tRoad *road, tRefLine *line);
int roadUpdateRefLineT(tRoad *road, tRefLine *line);
/* Reversal turns station s into length minus s and changes the sign of t: on a line of 100 m, the
   point (30, 2) becomes (70, -2). Whatever is stored in s and t along the line has to be converted
   with it, or it ends up at another place; lane sections and 1D node lists have reversal functions
   of their own. */
int roadReverseRefline(tRoad *road, tRefLine *line);
/* The segment comes by value: changes to its members stay inside the call, but anything its
   pointers refer to is shared with the caller. */
int roadInsert45CRGSegment(tRoad *road, int linkId, double s0, tRoadSegment seg);
int RoadConvertFileSegment(tRoad *road, int segId);
int RoadConvertAllSegFile2SegPointList(tRoad *road);
tRoadSpline2D *roadReflineSpline2GlobalSpline(const tRefLine *line, const tRoadSpline2D *spline, double step,
                                              double offset);
/* Appends nodes through points relative to the start of the last node (first point (0, 0));
 * *points may be replaced by a grown array. 0 or more, negative on failure. */
int addPoints2RL(tRoad *road, tRoadList *nodes, double (**points)[2], int *count, const double pair[2], double dir0[2],
                 double smoothing, double dir1[2]);

/* Position queries */
int roadRefLineST2XY(tRoad *road, const tRefLine *line, const double st[2], double xy[2], double dir[2], int clamp);
int roadRefLineObjectCalcXY(tRoad *road, const tRoadObj *lineObj, double xy[2], double dir[2], double s, double t);
/* The results are mixed in size: three components each here, but only two for the direction in the
   evaluation functions below. Array sizes in parameters are not enforced in C, so a two-element
   array passed here would be written past its end. */
int roadRefLineObjectCalc3D(tRoad *road, const tRoadObj *lineObj, const double st[2], double xyz[3], double tangent[3],
                            double lateral[3], double normal[3]);
int roadRefLineObjectEvalST(tRoad *road, const tRoadObj *lineObj, const double st[2], double xyz[3], double dir[2],
                            double normal[3]);
/* The inverse of roadRefLineObjectEvalST: the plane position is given, and s and t are among the
   results. The const marks show which array is read in each of the two. */
int roadRefLineObjectEvalXY(tRoad *road, const tRoadObj *lineObj, const double xy[2], double st[2], double xyz[3],
                            double dir[2], double normal[3]);
/* The output array stands before the station here, whereas roadRefLineST2XY takes its position
   first. */
int roadRefLineS2XY(const tRefLine *line, double xy[2], double s);
/* The first argument has no effect, as its name says. Curvature is the reciprocal of the radius: 0
   on a straight line and 0.01 in size for a radius of 100 m. */
int roadRefLineGetCurvature(void *ignored, const tRefLine *line, double *curvature, double s);
int roadRefLineGetSUV(void *ignored, const tRefLine *line, double out[2], double s);
int RoadGetReflineST(tRoad *road, int lineId, const double xy[2], double st[2], double margin);
double roadGetRefLineHeading(tRoad *road, int lineId, double s);

/* ---------------------------------------------------------------------------------------------
 * External geometry files
 * ------------------------------------------------------------------------------------------- */
enum {
    ROAD_EXTF_XY = 0,      /* text point list in x and y */
    ROAD_EXTF_LATLONG = 1, /* text point list in latitude and longitude */
    ROAD_EXTF_DIGROAD = 2,
    ROAD_EXTF_KML = 3,
    ROAD_EXTF_CRG = 4,
    /* The unknown kind is a positive number and the xy kind is 0, so neither a truth test nor a
       test for a negative value tells recognised files from others. Compare with this constant. */
    ROAD_EXTF_UNKNOWN = 5
};

int roadAddExtFile(tRoad *road, const char *name, int flag);
/* Gets only the name, not an open file; isASCII is the one that examines the content and finds out
   the columns. */
int roadGetDataFileType(const char *name);
/* One value per call, addressed by its point number. The series is passed by address, so the
   pointer may change and must be read again after the call. */
int roadExtFDataAdd(tRoad *road, tRoadExtFData **series, int point, double value);
int readAsciiDigFile(tRoad *road, FILE *fp, tRoadExtFile *rec);
int readKMLFile(tRoad *road, FILE *fp, tRoadExtFile *rec);
/* Works on the same FILE as the readers, which has a single read position; a reader called
   afterwards depends on where that position stands. The caller provides room for eight column
   entries. */
int isASCII(FILE *fp, int columns[8], int *kind, int *nColumns);
/* One whole line of any length up to the buffer's limit, line end kept: 0 read, 1 end of file,
 * -1 out of memory, -2 longer than the limit. */
int readNextLine(FILE *fp, tRoadLineBuf *buf);
/* One buffer serves a whole run of readNextLine calls and is released once, after the last. The
   exits for -1 and -2 need this call as much as the end of the file does. */
void roadLineBufFree(tRoadLineBuf *buf);
/* The bound in the parameter is not enforced, so the caller must really provide 4096 bytes: 4095
   characters and the closing zero. Lines that can be longer belong to readNextLine, whose buffer
   grows. */
char *nextLine(FILE *fp, char buf[4096]);

/* ---------------------------------------------------------------------------------------------
 * Height profiles
 * ------------------------------------------------------------------------------------------- */
int RoadAddZProfile(tRoad *road, int linkId, int type, const tRoadZProfile *p);
int roadAddZProfile(tRoad *road, int linkId, int type, const tRoadZProfile *p, int wantedId);
/* Sets up a tRoadZP whose storage the caller already has, while roadAddZProfile works from a
   link's id and the public record. */
int roadInitZP(tRoad *road, tRoadZP *zp, int parentId, int kind, int type, int wantedId);
int roadAddZPNode(tRoad *road, int profileId, const tRoadNode1D *node);
int RoadGetZProfile(tRoad *road, int id, tRoadZProfile *out);
int RoadSetZProfile(tRoad *road, int id, const tRoadZProfile *p);
int RoadDeleteZProfile(tRoad *road, int id);
void roadDeleteZP(tRoad *road, tRoadZP *zp);
int roadUpdateZProfile(tRoad *road, tLink *link, int kind);
int roadAlignElevationProfile(tRoad *road, tLink *link, int atEnd, double dz);
/* The file record is const and only the target list is written, so the data of one external file
   can be merged into several lists one after the other. */
int mergeExtFile(tRoad *road, int kind, const tRoadExtFile *file, tRoadList *target, int hasElevNodes, double s0,
                 double length, const tRoadMergeParam *param);

/* ---------------------------------------------------------------------------------------------
 * Links
 * ------------------------------------------------------------------------------------------- */
int RoadAddLink(tRoad *road, const tRoadLink *p);
/* A link comes with a reference line that has an object id of its own, hence two wanted ids: first
   the line's, then the link's. */
int roadAddLink(tRoad *road, const tRoadLink *p, int wantedLineId, int wantedLinkId);
int RoadSetLink(tRoad *road, int id, const tRoadLink *p);
int RoadGetLink(tRoad *road, int id, tRoadLink *out);
void RoadDeleteLink(tRoad *road, int id);
/* Takes the link itself by single pointer, so addresses of it held by the caller are stale
   afterwards. roadDeleteJunction gets the address of the pointer instead. */
void roadDeleteLink(tRoad *road, tLink *link);
int RoadGetLinkCount(const tRoad *road);
int RoadGetLinkInfo(tRoad *road, int linkIdx, tRoadLinkInfo *out);
double RoadGetLinkLength(tRoad *road, int id);
double RoadGetLinkJEntryDist(tRoad *road, int id, int end);
double RoadGetLinkHeading(tRoad *road, int id, double s);
double RoadGetLinkWidth(tRoad *road, int id, int side, double s);
double RoadGetLinkRoadsideWidth(tRoad *road, int id, int side, double s);
/* A point can have more than one foot on a winding link, for instance between the two legs of a
   hairpin. The guess for s tells the search which part is meant, so the last known station is a
   good value when following a moving point. */
int RoadGetLinkST(tRoad *road, int id, const double xy[2], double st[2], double sGuess);
int RoadGetLinkNode(tRoad *road, int id, const double xy[2], int *node, double *dist);
int RoadGetLinkMovie(tRoad *road, int id, tRoadMovie *out);
int RoadSetLinkMovie(tRoad *road, int id, tRoadMovie movie);
int RoadLinkReverse(tRoad *road, int id);
/* Takes no station, so where the split happens must follow from the object the id names. */
int RoadSplitLink(tRoad *road, int id);
int RoadGetARP(tRoad *road, int id, double xy[2], double *heading);

int roadUpdateLink(tRoad *road, tLink *link, int pass);
int roadLinkError(const tRoad *road, int linkIdx);
int roadLinkNodeJuncError(const tRoad *road, const tLinkNode *node);
void roadLinkSetJuncUpdate(tRoad *road, const tLink *link);
/* The two slopes describe the surface near the point. With dzds = 0.03 and dzdt = -0.02, going 10
   m along and 2 m to positive t changes the height by about 0.3 - 0.04 = 0.26 m. */
int roadLinkCalcZ(const tLink *link, double *z, double *dzds, double *dzdt, double s, double t);
int roadLinkCalcXY(const tLink *link, double xy[2], double dir[2], double s, double t);
/* Takes a link index and the road, while its neighbours take the link itself. An object id passed
   here would be read as an index. */
int roadLinkCalcXYZ(tRoad *road, int linkIdx, double xyz[3], double normal[3], double s, double t);
int roadLinkEvalST(const tLink *link, const double st[2], double xyz[3], double dir[2], double normal[3]);
/* The inverse of roadLinkEvalST: xy is read, and s and t are results. */
int roadLinkEvalXY(const tLink *link, const double xy[2], double st[2], double xyz[3], double dir[2], double normal[3]);
int roadLinkGetProperty(tRoad *road, const tLink *link, tLinkPoint *out, double s, double t);
int roadLinkGetEdgeProperty(tRoad *road, const tLink *link, int side, tLinkPoint *out, double s);
int roadLinkGetBorderT(const tLink *link, int column, double *t, double *dtds, double s);
/* The slope dtds tells how fast the border moves sideways along the link. On a straight link a
   value of 0.1 means the border runs at atan(0.1), about 5.7 degrees, to the reference line; 0
   means it runs parallel. */
int roadLinkGetBorderTM(const tLink *link, int side, double *t, double *dtds, double s);
/* All four results are pointers to double, each value followed by its slope, left before right.
   Swapped arguments compile, so the order needs care. */
int roadLinkGetLRBorderT(const tLink *link, double *left, double *leftSlope, double *right, double *rightSlope,
                         double s);
int roadLinkGetLRBorderTM(const tLink *link, double *left, double *leftSlope, double *right, double *rightSlope,
                          double s);
int roadLinkGetBorderXY(const tLink *link, int side, double point[3], double dir[3], double s);
int roadLinkGetStraightLines(const tLink *link, double left[6], double centre[6], double right[6], double s);
/* The station is not the last argument here: it stands before rightDir, which is a result like the
   other arrays. */
int roadLinkGetRLAndRoadEdges(const tLink *link, double leftEdge[3], double leftDir[3], double centre[3],
                              double centreDir[3], double rightEdge[3], double s, double rightDir[3]);
int roadLinkGetRL(const tLink *link, double point[3], double dir[3], double s);
int roadLinkGetWT(const tLink *link, int side, int lane, double *w, double *t, double s);
int roadLinkGetRoadsideWidth(const tLink *link, int side, double *w, double s);
int roadLinkGetLateralOffset(const tLink *link, double *value, double s);
/* Reaches the link by its object id and gives width and t. roadLinkGetLatRefWT works on the link
   itself and has one more result, dt. */
int roadLinkObjectGetLatRefWT(tRoad *road, int linkId, int code, double *w, double *t, double s);
/* The tolerance is passed by address and may come back changed, so give each call a variable set
   afresh. */
int roadLinkGetSTAtLineBorderIntersection(tRoad *road, const tLink *link, int side, const double p[2], double st[2],
                                          double *tol, double angle);
int roadLinkGetLatRTUV(const tLink *link, int code, double dir[2], double s);
double roadLinkGetSMaxFac(tRoad *road, const tLink *link, double defaultFac);
double roadLinkGetMaxJEntryDist(tRoad *road, tLink *link, int end);

/* ---------------------------------------------------------------------------------------------
 * Lane sections, lanes and lateral offsets
 * ------------------------------------------------------------------------------------------- */
/* Widths of the lanes a new lane section gets (3.5 m each); user code may change them. */
extern tRoadLane LaneDefaultWidthL;
/* The two sides have separate records, so a new default for both takes two changes. Both are
   global, not part of a handle, so a change concerns every road of the process. */
extern tRoadLane LaneDefaultWidthR;

int RoadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p);
int roadAddLaneSection(tRoad *road, int linkId, const tRoadLaneSection *p, int requestedId);
int RoadGetLaneSection(tRoad *road, int lsId, tRoadLaneSection *out);
/* Takes a pointer to one station instead of the section record, so nothing else of the section can
   be set here; the lanes have functions of their own. */
int RoadSetLaneSection(tRoad *road, int lsId, const double *s);
double RoadGetLSStart(tRoad *road, int lsId);
double RoadGetLSLength(tRoad *road, int lsId);
double RoadGetLaneStart(tRoad *road, int laneId);
/* Start and length getters return the number directly, without a status, so check the id
   beforehand where it may be out of date. */
double RoadGetLaneLength(tRoad *road, int laneId);
int RoadGetLSLanesCount(tRoad *road, int lsId, int side);
int RoadGetLaneSectionObjId(tRoad *road, int linkId, double s);
int RoadLaneSectionGetSibling(tRoad *road, int lsId, int dir);
int RoadDeleteLaneSection(tRoad *road, int lsId);
int roadDeleteLaneSection(tRoad *road, tLaneSection *ls);
int RoadDeleteAllLSLanes(tRoad *road, int lsId);

int RoadAddLane(tRoad *road, int lsId, int side, const tRoadLane *p, int posLaneId);
int roadAddLane(tRoad *road, int lsId, int side, const tRoadLane *p, int posLaneId, int requestedId);
/* Handles one side of one section, so covering a whole section takes two calls. */
int roadEnsureOuterLaneIsRoadSide(tRoad *road, int lsId, int side);
/* The side is a separate result because the lane record does not carry it; RoadAddLane takes it as
   a separate argument for the same reason. */
int RoadGetLane(tRoad *road, int laneId, tRoadLane *out, int *side);
int RoadSetLane(tRoad *road, int laneId, const tRoadLane *p);
int roadAddLaneWidth(tRoad *road, int laneId, const tRoadNode1D *node);
int RoadDeleteLane(tRoad *road, int laneId);
/* Frees a lane with its width nodes, its lane path and the objects that follow it. */
void roadDeleteLane(tRoad *road, tLane *lane);
int RoadLaneGetSibling(tRoad *road, int laneId, int dir);
int RoadGetLaneTW(tRoad *road, int laneId, double *t, double *w, double s);
double RoadLaneGetRelLatPosOfXY(tRoad *road, int laneId, const double xy[2]);
double RoadLinkS2LaneS(tRoad *road, int id, int ref, double s);
/* The way back from RoadLinkS2LaneS. Both need the same id and the same reference for a round trip
   to return to the station it began with. */
double RoadLaneS2LinkS(tRoad *road, int id, int ref, double s);

int RoadAddLateralOffset(tRoad *road, int parentId, const tRoadLatOffset *p);
int roadAddLateralOffset(tRoad *road, int parentId, const tRoadLatOffset *p, int requestedId);
int roadAddLatOffNode(tRoad *road, int offsetId, const tRoadNode1D *node);
int RoadGetLateralOffset(tRoad *road, int offsetId, tRoadLatOffset *out);
int RoadSetLateralOffset(tRoad *road, int offsetId, const tRoadLatOffset *p);
int RoadDeleteLateralOffset(tRoad *road, int offsetId);
int RoadGetLateralOffsetObjId(tRoad *road, int parentId);

/* Update and lookups of the lateral layout */
int roadUpdateLinkNodeAutoTOff(tRoad *road, tLink *link);
int roadUpdateLinkLS(tRoad *road, tLink *link);
int roadUpdateLS(tRoad *road, tLink *link, tLaneSection *ls);
int roadReverseLaneSections(tRoad *road, tLink *link);
tLaneSection *roadLinkGetLS(const tLink *link, double *lsS, double s);
int roadLinkGetLSAndSub(const tLink *link, double *lsS, double *u, tLaneSection **ls, tLSPiece **piece, double s);
/* As roadLinkGetLSAndSub, trying first the section in slot *lsSlot and its piece *pieceIdx (the
   last lookup's, -1 none); both are set to the section and piece found. */
int roadLinkGetLSAndSubHint(const tLink *link, int *lsSlot, int *pieceIdx, double *lsS, double *u, tLaneSection **ls,
                            tLSPiece **piece, double s);
tLSPiece *roadLinkGetSub(const tLink *link, double *u, int *nLeft, int *nRight, double s);
int roadLaneGetWT(tRoad *road, const tLane *lane, double *w, double *t, double s);
int roadLaneGetXY(tRoad *road, const tLane *lane, double st[2], double xy[2], double dir[2], double s);
int roadLinkGetLatRefWT(const tLink *link, int code, double *w, double *t, double *dt, double s);
int roadAdjustARPCount2LaneCount(tRoad *road, int parentId, const tLaneSection *ls, tARPTable table[2]);
int roadCalcARP(tRoad *road, const tLink *link, const tLaneSection *ls, int reversed, tARPTable table[2], double lsS);
/* Deletes the points of both row tables (left, right) with their registrations. */
int roadDeleteARPList(tRoad *road, tARPTable table[2]);

/* ---------------------------------------------------------------------------------------------
 * Junctions, arms and the junction surface
 * ------------------------------------------------------------------------------------------- */
int RoadAddJunction(tRoad *road, const tRoadJunc *p);
int roadAddJunction(tRoad *road, const tRoadJunc *p, int requestedId);
int RoadGetJunction(tRoad *road, int juncId, tRoadJunc *out);
int RoadSetJunction(tRoad *road, int juncId, const tRoadJunc *p);
int RoadDeleteJunction(tRoad *road, int juncId);
/* Takes the address of the junction pointer, so the holder's slot can be changed along with the
   deletion; pass the real slot, not a temporary copy of it. */
void roadDeleteJunction(tRoad *road, tJunc **junc);
int RoadAddJunctionArm(tRoad *road, int juncId, const tRoadJArm *p);
/* The place is given relative to an existing arm. With arms A, B, C and B as the reference, a set
   before flag puts the new arm between A and B, a cleared one between B and C. */
int RoadAddJunctionArmExt(tRoad *road, int juncId, int refArmId, int before, const tRoadJArm *p);
int roadAddJunctionArm(tRoad *road, int juncId, int refArmId, int before, const tRoadJArm *p, int requestedId);
int RoadGetJunctionArm(tRoad *road, int armId, tRoadJArm *out);
int RoadSetJunctionArm(tRoad *road, int armId, const tRoadJArm *p);
double RoadGetJunctionArmAngle(tRoad *road, int armId);
int RoadSetJunctionArmAngle(tRoad *road, int armId, double angle);
void RoadDeleteJunctionArm(tRoad *road, int armId);
void roadDeleteJunctionArm(tRoad *road, tJArm *arm);
int RoadJunctionSetMainArms(tRoad *road, int juncId, int armId1, int armId2);
int RoadJunctionGetMainArms(tRoad *road, int juncId, int *armId1, int *armId2);
int RoadJunctionSwitchArmOrder(tRoad *road, int juncId, int armIdA, int armIdB);
int RoadJunctionGetType(tRoad *road, int juncId);
int RoadGetJuncInfo(tRoad *road, int juncIdx, tRoadJuncInfo *out);
int RoadJunctionGetConnectedLink(tRoad *road, int juncId, int slot);
/* Names the arm by its object id, while RoadJunctionGetConnectedLink names it by junction and
   slot. A slot is a position, so what it refers to can change when the order of arms changes. */
int RoadJunctionArmGetConnectedLink(tRoad *road, int armId);
int RoadGetJunctionArmPOI(tRoad *road, int armId, tRoadJArmPOI *out);
int RoadGetJunctionPOI(tRoad *road, int juncId, tRoadJuncPOI *out);
int RoadJunctionArmGeoEval(tRoad *road, int armId, const double uv[2], double xyz[3], double normal[3]);
/* Distance in the plane and in height have separate limits, because roads can cross on different
   levels: with dxy = 5 and dz = 2, a junction 6 m below the point is not meant even when it has
   the same x and y. */
int RoadFindJunction(tRoad *road, double x, double y, double z, double dxy, double dz);
int RoadGetJunctionCount(const tRoad *road);
int RoadGetBPMCount(const tRoad *road);
int RoadGetInvalidBPMCount(const tRoad *road);

int roadJuncError(const tRoad *road, int juncIdx);
int roadJuncArmError(const tRoad *road, int juncIdx, int slot);
/* Both numbers are indexes, junction and link, not object ids. The same holds for the two tests
   that follow. */
int roadIsRamp(const tRoad *road, int juncIdx, int linkIdx);
int roadIsYArm(const tRoad *road, int juncIdx, int linkIdx);
int roadIsYBase(const tRoad *road, int juncIdx, int linkIdx);
/* The link alone does not say which of its two ends lies at the junction, so that comes back
   through atEnd. */
tLink *roadGetYBase(const tRoad *road, int juncIdx, int *atEnd);
tLink *roadGetYArmL(const tRoad *road, int juncIdx, int *atEnd);
tLink *roadGetYArmR(const tRoad *road, int juncIdx, int *atEnd);
int roadGetRampR(void);
int roadGetRampB(void);
int roadGetRampA(void);
/* The xyz array is used both ways: the caller fills in x and y, and the height comes back in the
   third element. */
int roadJuncXYGetZNUV(tRoad *road, int juncId, double xyz[3], double normal[3], double uv[2]);
int roadBPMGetProperty(void);
int roadJunctionAllArmsConnected(tRoad *road, int juncId);

/* Surface patches and the junction update */
int roadUpdateJunction(tRoad *road, tJunc *junc);
int isValidBPM(const tBPM *bpm);
/* Handles a single coordinate per call, so a patch in space needs the call for each of its axes. */
void setBPMInterpolationMatrix(tBPM *bpm, int coordinate);
/* Twelve doubles are four control points with three coordinates, that is one cubic curve, replaced
   in place by its part from a to b. For a coordinate with control values 0, 1, 2, 3, a = 0.25 and
   b = 0.75, the part has 0.75, 1.25, 1.75, 2.25. Keep a copy if the whole curve is needed again. */
void cutBezier3D(double curve[12], double a, double b);
int isYJunction(tJunc *const *juncs, int juncIdx);
int updateJunctionStraightLines(tLink *const *links, int juncIdx, tJArm *arm);
int updateJunctionBPMCreateSequence(tJunc *junc, int side);
int updateJunctionPatch(tRoad *road, tJunc *junc, int side);
int updateJunctionArmBPM(tRoad *road, tJunc *junc, tJArm *arm);
/* Frees an arm's patch with its sequence and plane reference records. */
void roadFreeArmBPM(tJArm *arm);

/* ---------------------------------------------------------------------------------------------
 * Connecting links to junction arms and to each other
 * ------------------------------------------------------------------------------------------- */
int RoadJunctionArmConnectLink(tRoad *road, int armId, int linkId, int node, int flags);
/* The same connection as by arm id, but with the arm given as junction and slot. The node says
   which end of the link is meant. */
int RoadJunctionConnectLink(tRoad *road, int juncId, int slot, int linkId, int node, int flags);
int RoadJunctionArmDisconnectLink(tRoad *road, int armId);
int RoadJunctionDisconnectLink(tRoad *road, int juncId, int slot);
int RoadConnect(tRoad *road, int idA, int nodeA, int idB, int nodeB);

/* ---------------------------------------------------------------------------------------------
 * Builder, lookup structure and auto-completion
 * ------------------------------------------------------------------------------------------- */
int RoadBuilderUpdate(tRoad *road);
int RoadBuilderFinish(tRoad *road);
void RoadSetAllUpdateFlags(tRoad *road);
int roadUnfinished(const tRoad *road);
double RoadGetNetworkLength(const tRoad *road);
int roadCreateBBList(tRoad *road);
int roadCreateLockUpStruct(tRoad *road);
void roadDeleteLookUpStruct(tRoad *road);
void RoadGetBoundingBox(const tRoad *road, double min[3], double max[3]);
int RoadGetBBCount(const tRoad *road);
/* The height is the return value itself, so nothing separate tells the caller that no road was
   found at the position. */
double RoadGetZForXY(tRoad *road, const double xy[2]);

void RoadBuilderAutoCompletion(tRoad *road, int mask);
int RoadObjectAutoRoadMarking(tRoad *road, int id);

/* ---------------------------------------------------------------------------------------------
 * Item combs, xy item lists and object extents
 * ------------------------------------------------------------------------------------------- */
tRoadCombTooth *roadCreateItemComb(const tRoadItemList *list, int *count, double length);
/* The comb is a plain array that does not hold its own length, so pass the count that came with it
   when it was created. */
void roadDeleteItemComb(tRoadCombTooth *comb, int count);
/* The tooth with s0 <= s <= s1 by bisection (a comb of one tooth always gives it): 0, or -1 with
 * index -1 when no tooth holds s. */
int roadGetCombId(const tRoadCombTooth *teeth, int count, double s, int *index);
/* Entries have a two-part key, and axis chooses which part the search goes by. */
int roadGetXYItemListId(const tRoadXYItemList *list, const double key[2], int axis);
int roadXYItemListAddItem(tRoadXYItemList *list, const double key[2], void *item);
void roadXYItemListFree(tRoadXYItemList *list);
/* Start and end (s, t) of an object placed on a reference line. */
int roadObjectGetST(tRoad *road, const tRoadObj *obj, int refId, const tRoadPlacement *def, int startMode, int endMode,
                    double st0[2], double st1[2]);
int roadObjectGetSTOld(tRoad *road, const tRoadObj *obj, const tRoadPlacement *def, double st0[2], double st1[2]);

/* Marker placement and the marker comb of a link */
int roadUpdateMarker(tRoad *road, tRoadObj *lineObj);
/* The result is a tooth array like that of roadCreateItemComb, searched with roadGetCombId. With
   teeth 0 to 10, 10 to 25 and 25 to 40, s = 30 gives index 2 and s = 50 gives -1; s = 10 lies in
   two teeth, as both ends count. */
tRoadCombTooth *roadCreateMarkerComb(tRoad *road, int linkId, int typeMask, int *count);

/* ---------------------------------------------------------------------------------------------
 * Element lists
 * ------------------------------------------------------------------------------------------- */
/* An empty list of a type, owned by the object parentId (-1: elements not registered). */
void roadListInit(tRoadList *list, int type, int parentId, int capacity);
/* List elements are handled through untyped pointers, so the type number is what gives their size.
   A new element type needs its size known here, or its elements cannot be stored. */
int roadListGetTypeSize(int type);
int roadGetListId(const tRoadList *list, int hint, int *dir, double s);
/* The source is untyped and must be the record that belongs to the list's type, as set in
   roadListInit. The station is passed separately because the lists are searched by s. */
int roadListAddElement(tRoad *road, tRoadList *list, const void *src, int requestedId, double s);
void roadListDeleteElement(tRoad *road, tRoadList *list, int idx);
/* Finds the element by its address, so the pointer must refer to an element of this very list, not
   to a copy with equal content. */
void roadListDeleteElementByPtr(tRoad *road, tRoadList *list, const void *elem);
int roadListGetElementIdByPtr(const tRoad *road, const tRoadList *list, const void *elem);
void roadListDeleteElements(tRoad *road, tRoadList *list, int first, int last);
void roadListDeleteElementList(tRoad *road, tRoadList *list);
/* Needed after the station of an element was changed directly: roadGetListId looks for s in an
   ordered list and would miss elements that are out of place. */
void roadListResortElements(tRoad *road, tRoadList *list);
int roadListAddLists(tRoad *road, tRoadList *dst, const tRoadList *src);
void *roadListGetElement(const tRoadList *list, int idx);

/* 1D node lists: piecewise cubic profiles. */
int roadCalcNode1DList(const tRoadList *list, double *value, double *deriv, double s);
/* The same with a search hint kept by the caller (the index used last, -1 at first). */
int roadCalcNode1DListHint(const tRoadList *list, int *hint, double *value, double *deriv, double s);
void roadUpdateNode1DList(tRoad *road, tRoadList *list, int kind, double smoothing, double s0, double y0, double s1,
                          double y1);
int roadResortNode1DList(tRoad *road, tRoadList *list, double length);
/* The length is needed because a node at s moves to length minus s, and its slope changes sign. On
   100 m, a node at 20 with slope 0.05 becomes one at 80 with slope -0.05. */
int roadReverseNode1DList(tRoad *road, tRoadList *list, double length);
/* A cubic can go beyond the values of its nodes, so comparing the nodes is not enough. Between two
   nodes of value 0, 10 m apart with slopes 0.1 and -0.1, the profile reaches 0.25 in the middle. */
int roadGetNode1DExtrema(tRoad *road, const tRoadList *list, double *min, double *max);
int RoadGetNode1D(tRoad *road, int id, tRoadNode1D *node);
int RoadSetNode1D(tRoad *road, int id, const tRoadNode1D *node);
int RoadDeleteNode1D(tRoad *road, int id);
int roadReverseNode2DDefList(tRoad *road, tRoadList *list, const double endPoint[2]);
int roadUpdatePathNodeList(tRoad *road, tRoadList *list, double smoothing);
/* Link s and t of a path node from its reference object (line, link or lane) and s mode. */
int roadPathNodeGetST(tRoad *road, const tPathNode *node, double st[2]);
/* Recomputes every node's link s and t and re-sorts; nodes whose reference went are dropped. */
int roadResortPathNodeList(tRoad *road, tRoadList *list);

/* Item lists of placed objects (non-owning, sorted by sMin). */
int roadItemListAddItem(tRoadItemList *list, tRoadItemHead *item);
int roadGetItemListId(const tRoadItemList *list, double s);
void roadItemListRemoveItemById(tRoadItemList *list, int idx);
/* Takes the item out of the list only; as the lists do not own their items, the object itself
   lives on. Before an object is deleted it must leave the lists, or they keep a dead address. */
void roadItemListRemoveItemByPtr(tRoadItemList *list, const tRoadItemHead *item);
/* Needed when the sMin of listed items has changed, since the order by sMin is what lookups by s
   build on. */
void roadItemListResortItems(tRoadItemList *list);
tRoadItemList *roadGetRefLineItemList(tRoad *road, tRoadObj *obj, int kind);
/* Concerns the lists of a line, not the placed objects in them, which belong elsewhere. */
void roadFreeItemLists(tRefLine *line);

/* ---------------------------------------------------------------------------------------------
 * Plane geometry tools
 * ------------------------------------------------------------------------------------------- */
int roadCalc2DLineISP(const double p1[2], const double d1[2], const double p2[2], const double d2[2], double ab[2],
                      double point[2]);
/* Two lines p1 + a·d1 and p2 + b·d2 meet at one point unless d1 and d2 are parallel, so check the
   return value before using the results. For p1 (0, 0), d1 (1, 0), p2 (4, -3), d2 (0, 1) the
   factors are a = 4 and b = 3. */
int roadCheckVectorIntersection(const double p1[2], const double d1[2], const double p2[2], const double d2[2],
                                double mo[2]);
/* Both vectors are writable, so they may be changed by the call; pass copies if their length or
   direction is still needed. */
double roadGetVectorAngle(double u[2], double w[2]);
/* The line runs through l in direction d. For p (3, 4), l (0, 0) and d (1, 0) the foot of the
   perpendicular lies 3 along the line and the point 4 away from it. A zero vector for d defines no
   line. */
int roadGetXYDistToLine(const double p[2], const double l[2], const double d[2], double *offset);
int roadNode2DGetMaxCurvature(void);
/* Converts the reference code only. A distance measured from that reference has to be converted
   separately, with the length at hand. */
int roadReverseLonRef(int ref);
void roadInterchangeInt(int *a, int *b);
void roadInterchangeDbl(double *a, double *b);
/* The address of a typed pointer does not turn into void ** by itself, so callers need a cast, and
   both arguments must be addresses of pointer variables. */
void roadInterchangePtr(void **a, void **b);

/* ---------------------------------------------------------------------------------------------
 * Enumeration words of the road file
 * ------------------------------------------------------------------------------------------- */
int RoadGCSStr2Mode(const char *text);
/* Returns a const text, which the caller neither changes nor frees. Each pair here has to stay in
   step: a new word needs its entry in both directions, or a value written to a file cannot be read
   back. */
const char *RoadGCSMode2Str(int mode);
int RoadBridgeStr2Type(const char *text);
const char *RoadBridgeType2Str(int type);
int RoadBridgePillarStr2Type(const char *text);
const char *RoadBridgePillarType2Str(int type);
int RoadTunnelStr2Type(const char *text);
const char *RoadTunnelType2Str(int type);
int RoadSegStr2Type(const char *text);
const char *RoadSegType2Str(int kind);
int RoadMarkerStr2Type(const char *text);
const char *RoadMarkerType2Str(int kind);
int RoadBumpStr2Type(const char *text);
const char *RoadBumpType2Str(int kind);
int RoadSpeedStr2Type(const char *text);
const char *RoadSpeedType2Str(int type);
/* The size of the buffer is not passed, so the caller must provide one large enough for the
   longest text the chosen form can give. */
char *RoadDbl2Str(char *buf, int expFlag, double value);

#ifdef __cplusplus
}
#endif
