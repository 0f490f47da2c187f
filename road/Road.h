/* Road.h - public interface of the road library: the road handle with its settings, hooks and
 * reports, the object-id registry, element lists and 1D node lists, plane geometry tools and the
 * enumeration words of the road file. Records are in RoadTypes.h. */
#pragma once

#include "RoadTypes.h"
#include "RoadCurve.h"
#include "RoadMarker.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ROAD_PRINTF(fmtIdx, argIdx) __attribute__((format(printf, fmtIdx, argIdx)))
#else
#define ROAD_PRINTF(fmtIdx, argIdx)
#endif

/* ---------------------------------------------------------------------------------------------
 * Library identity
 * ------------------------------------------------------------------------------------------- */
extern const char RoadLibVersion[];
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
extern void (*RoadLogWarn)(int errClass, const char *fmt, ...);
extern void (*RoadLogErr)(int errClass, const char *fmt, ...);
extern int (*RoadProgress)(const char *msg, int kind, double percent, double second);
extern int (*RoadProgressInit)(void);
extern int (*RoadProgressCleanup)(void);
extern int (*RoadGetObjectBB)(const char *fname, double bbMin[3], double bbMax[3], int *flag);
extern int (*RoadGetTrfSignDspList)(const char *name, void *dspData, float *width, float *height);
extern int (*RoadGetTrfLightDspList)(int kind, float *width, float *height);
extern int (*roadGetTerrainZ)(tRoad *road, double *res, double x, double y);
extern int (*roadGetArea)(tRoad *road, int id, tRoadArea *area);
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
void RoadDelete(tRoad *road);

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
char *RoadGetCountry(const tRoad *road);
void RoadSetCountryFB(tRoad *road, const char *country);
char *RoadGetCountryFB(const tRoad *road);
int RoadSetSpeedByTypeUnit(tRoad *road, const char *unit);
char *RoadGetSpeedByTypeUnit(const tRoad *road);
int RoadSetSpeedByType(tRoad *road, int type, double speed);
double RoadGetSpeedByType(const tRoad *road, int type);
double RoadGetSpeedByTypeMS(const tRoad *road, int type);
int RoadAddSetting(tRoad *road, int id, const int *value);
int RoadGetSetting(const tRoad *road, int id, int *value);
int RoadSetSetting(tRoad *road, int id, const int *value);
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
void roadMovieRecDelete(tRoadMovieRec **rec);

/* ---------------------------------------------------------------------------------------------
 * Reporting
 * ------------------------------------------------------------------------------------------- */
int roadErrMsg(tRoad *road, int code, const char *fmt, ...) ROAD_PRINTF(3, 4);
int roadAddError(tRoad *road, const char *text, int code);
int RoadGetErrorList(const tRoad *road, tRoadErrEntry **list);
void RoadClearErrorList(tRoad *road);
void roadDeleteErrorList(tRoad *road);
int roadMsg(tRoad *road, int kind, const char *fmt, ...) ROAD_PRINTF(3, 4);
int roadAddMsg(tRoad *road, int kind, const char *text);
int RoadGetMsgList(const tRoad *road, int kind, char ***list);
void RoadClearMsgList(tRoad *road, int kind);
void roadDeleteMsgList(tRoad *road, int kind);

/* ---------------------------------------------------------------------------------------------
 * Files, texts, materials, time
 * ------------------------------------------------------------------------------------------- */
void RoadSetDataDirectories(const char *const *dirs);
int RoadCheckPath(const char *name, char **out);
void roadCpyStr(const char *src, char **slot, int owned);
unsigned roadHashFcn(const char *text);
void roadSetMaterial(tRoadMaterial *material, const char *text, double texU, double texV);
void roadFreeMaterial(tRoadMaterial *material);
void roadDeleteMData(tRoadMeshGrid **grid);
void roadDeleteArea(tRoad *road);
void roadDeleteExtFile(tRoad *road, tRoadExtFile **file);
void RoadDeleteMappingLists(tRoad *road);
void roadDeleteTrfSignTypeTable(tRoad *road);
double RoadGetSysTime(void);
int roadProgress(tRoad *road, int kind, const char *msg, double percent, double second);

/* Memory wrappers: every element of the library is allocated through them. Count and size are
 * checked: a negative value or a product beyond the address range gives null. */
void *roadMemAlloc(int count, int size);
void *roadMemCalloc(int count, int size);
void *roadMemRealloc(void *block, int count, int size);
void *roadMemRecalloc(void *block, int oldCount, int newCount, int size);
void *roadMemCheckAndRealloc(void **block, int neededIdx, int *capacity, int size);
char *roadStrDup(const char *text);

/* ---------------------------------------------------------------------------------------------
 * Object-id registry
 * ------------------------------------------------------------------------------------------- */
int roadAddObject(tRoad *road, int parentId, int type, void *data, int requestedId);
void roadDeleteObject(tRoad *road, int id);
void *roadGetObject(const tRoad *road, int id, int *type);
tRoadObj *roadGetObjEntry(const tRoad *road, int id);
void *roadGetParentObject(const tRoad *road, int id, int *type);
int roadIsValidObjId(const tRoad *road, int id);
int roadCheckObjId(tRoad *road, const char *context, int id, int expectedType);
int roadChangeObjId(tRoad *road, int oldId, int newId);
void roadSetFirstFreeObjectId(tRoad *road, int id);
int roadObjIdSetUpdate(tRoad *road, int id, int isNew);
int roadObjectNeedsUpdate(const tRoadObj *obj);
int roadObjectUpdated(tRoad *road, tRoadObj *obj);
unsigned roadObjectNeedsDraw(const tRoadObj *obj, unsigned mask);
int roadObjectDrawn(tRoadObj *obj, unsigned mask);
void roadReflineSOMBSetUpdate(tRoad *road, tRefLine *line);
tRoadObj *roadSOMBGetParentObject(tRoad *road, int itemType, tRoadObj *parent, int *attachId);
tRoadItemList *roadObjectGetItemList(const tRoadObj *obj, int kind);
int roadIsBumpType(int type);
int roadIsMarkerType(int type);
int roadIsSensorObjType(int type);

int RoadGetObjectType(const tRoad *road, int id);
const char *RoadObjectType2Str(int type);
int RoadGetObjectCount(const tRoad *road);
int RoadGetMaxUsedObjectId(const tRoad *road);
int RoadGetParentObjectId(const tRoad *road, int id, int *parentType);
int RoadGetParentObjectType(const tRoad *road, int id);
int RoadObjIdGetRootObjId(tRoad *road, int id);
int RoadObjIdGetNextObjId(tRoad *road, int expectedType, int dir, int id);
int RoadObjIdGetInternalId(const tRoad *road, int id);
int RoadSetObjectUserType(tRoad *road, int id, int userType);
int RoadGetObjectUserType(tRoad *road, int id);
int RoadSetObjectTag(tRoad *road, int id, const char *tag);
const char *RoadGetObjectTag(tRoad *road, int id);
int RoadSetObjectNamedValues(tRoad *road, int id, void *values);
int RoadGetObjectNamedValues(tRoad *road, int id, void *values);
int RoadLinkIdGetLinkObjId(const tRoad *road, int linkIdx);
int RoadLinkIdGetRefLineObjId(const tRoad *road, int linkIdx);
int RoadJuncIdGetJuncObjId(const tRoad *road, int juncIdx);
int RoadLinkObjIdGetLinkId(tRoad *road, int id);
int RoadJuncObjIdGetJuncId(tRoad *road, int id);
int RoadGetLinkRefLineObjId(tRoad *road, int id);
int RoadObjectDependsOn(tRoad *road, int id);
int RoadObjIdGetInfo(tRoad *road, int id, int type, tRoadObjIdInfo *info);
double RoadObjectConvertS(tRoad *road, int id, int fromRef, int toRef, double value);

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
 * Element lists
 * ------------------------------------------------------------------------------------------- */
/* An empty list of a type, owned by the object parentId (-1: elements not registered). */
void roadListInit(tRoadList *list, int type, int parentId, int capacity);
int roadListGetTypeSize(int type);
int roadGetListId(const tRoadList *list, int hint, int *dir, double s);
int roadListAddElement(tRoad *road, tRoadList *list, const void *src, int requestedId, double s);
void roadListDeleteElement(tRoad *road, tRoadList *list, int idx);
void roadListDeleteElementByPtr(tRoad *road, tRoadList *list, const void *elem);
int roadListGetElementIdByPtr(const tRoad *road, const tRoadList *list, const void *elem);
void roadListDeleteElements(tRoad *road, tRoadList *list, int first, int last);
void roadListDeleteElementList(tRoad *road, tRoadList *list);
void roadListResortElements(tRoad *road, tRoadList *list);
int roadListAddLists(tRoad *road, tRoadList *dst, const tRoadList *src);
void *roadListGetElement(const tRoadList *list, int idx);

/* 1D node lists: piecewise cubic profiles. */
int roadCalcNode1DList(const tRoadList *list, double *value, double *deriv, double s);
/* The same with a search hint kept by the caller (the index used last, -1 at first). */
int roadCalcNode1DListHint(const tRoadList *list, int *hint, double *value, double *deriv, double s);
void roadUpdateNode1DList(tRoad *road, tRoadList *list, int kind, double smoothing, double s0,
                          double y0, double s1, double y1);
int roadResortNode1DList(tRoad *road, tRoadList *list, double length);
int roadReverseNode1DList(tRoad *road, tRoadList *list, double length);
int roadGetNode1DExtrema(tRoad *road, const tRoadList *list, double *min, double *max);
int RoadGetNode1D(tRoad *road, int id, tRoadNode1D *node);
int RoadSetNode1D(tRoad *road, int id, const tRoadNode1D *node);
int RoadDeleteNode1D(tRoad *road, int id);
int roadReverseNode2DDefList(tRoad *road, tRoadList *list, const double endPoint[2]);
int roadUpdatePathNodeList(tRoad *road, tRoadList *list, double smoothing);

/* Item lists of placed objects (non-owning, sorted by sMin). */
int roadItemListAddItem(tRoadItemList *list, tRoadItemHead *item);
int roadGetItemListId(const tRoadItemList *list, double s);
void roadItemListRemoveItemById(tRoadItemList *list, int idx);
void roadItemListRemoveItemByPtr(tRoadItemList *list, const tRoadItemHead *item);
void roadItemListResortItems(tRoadItemList *list);
tRoadItemList *roadGetRefLineItemList(tRoad *road, tRoadObj *obj, int kind);
void roadFreeItemLists(tRefLine *line);

/* ---------------------------------------------------------------------------------------------
 * Plane geometry tools
 * ------------------------------------------------------------------------------------------- */
int roadCalc2DLineISP(const double p1[2], const double d1[2], const double p2[2], const double d2[2],
                      double ab[2], double point[2]);
int roadCheckVectorIntersection(const double p1[2], const double d1[2], const double p2[2],
                                const double d2[2], double mo[2]);
double roadGetVectorAngle(double u[2], double w[2]);
int roadGetXYDistToLine(const double p[2], const double l[2], const double d[2], double *offset);
int roadNode2DGetMaxCurvature(void);
int roadReverseLonRef(int ref);
void roadInterchangeInt(int *a, int *b);
void roadInterchangeDbl(double *a, double *b);
void roadInterchangePtr(void **a, void **b);

/* ---------------------------------------------------------------------------------------------
 * Enumeration words of the road file
 * ------------------------------------------------------------------------------------------- */
int RoadGCSStr2Mode(const char *text);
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
char *RoadDbl2Str(char *buf, int expFlag, double value);

#ifdef __cplusplus
}
#endif
