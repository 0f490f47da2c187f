// Driver.h — the host side of the driver model library as the maneuver list uses it: created when a
// maneuver of the test run needs the driver model. Its least form: the driver model is not part of
// this build, so a test run that needs it does not start.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

void Driver_Init(void);
void Driver_DeclQuants(void);
int  Driver_New(struct tInfos *testRun);   // 0, -1
void Driver_Delete(void);
void Driver_Cleanup(void);

#ifdef __cplusplus
}
#endif
