// CarModelCheck.cpp — placeholder replaced below.
#include "StartCond.h"
#include "Car.h"
extern "C" {
// Both checks return 0 without touching their argument, so even null is accepted.
int Car_ModelCheck_BeforePre(struct tInfos *) { return 0; }
int Car_ModelCheck_AfterPre(struct tInfos *) { return 0; }
void Car_Print(const char *) {}
}
