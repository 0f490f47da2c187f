// UserTraffic.h — user maneuvers of traffic objects in the user layer: a speed change to a target
// speed and a lane change along a cosine profile (optionally beside another object), selected by
// the object's maneuver number and moving it on when done.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

enum { UserTraffic_TextLen = 32 };

typedef struct tUserManeuver {
    int LongKind; // 0 none, 1 speed
    int L_i1, L_i2, L_i3, L_i4, L_i5;
    double L_d1, L_d2, L_d3;
    char L_Text[UserTraffic_TextLen];
    int LatKind; // 0 none, 1 lane change
    double Y_d1, Y_d2, Y_d3;
    int Y_i1, Y_i2, Y_i3;
    char Y_Text[UserTraffic_TextLen]; // the reference object's name
    int Given; // a "UserTraf" key describes this maneuver; without one it is the traffic module's own
} tUserManeuver;

typedef struct tUserTrafficObj {
    int nMan;
    tUserManeuver *Man; // owned
    int LastMan;
    double StartS, StartT, StartV, StartA, StartExtra;
    double Length, Offset; // -1: not set
    double LastV, LastT;
} tUserTrafficObj;

typedef struct tUserTraffic {
    int nObjs;
    tUserTrafficObj *Objs; // owned
} tUserTraffic;

extern tUserTraffic userTraffic;

int UserTraffic_New(struct tInfos *inf); // 0; -1 on no memory
// Once the traffic objects exist: a warning for each lane change whose reference names none of
// them; gives their count.
int UserTraffic_CheckRefs(void);
int UserManeuver_Get(struct tInfos *inf, tUserManeuver *man, const char *prefix);
int UserTraffic_Calc(void);
int UserTrafficObj_Calc(int index);
void UserTraffic_Delete(void);

#ifdef __cplusplus
}
#endif
