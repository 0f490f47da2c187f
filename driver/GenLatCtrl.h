// GenLatCtrl.h — the lateral vehicle-control kind "GenLatCtrl": a lane keeping assistant that adds
// an assist torque at the steering column towards the lane centre, and a lane departure warning;
// the lane comes from a line sensor (detected markings) or a road sensor (the road's lanes).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

void VC_Register_GenLatCtrl(void);
void *GenLatCtrl_New(struct tInfos *inf, const char *kindKey); // null after a logged error
int GenLatCtrl_Calc(void *instance, double dt);                // 0
void GenLatCtrl_Delete(void *instance);
void GenLatCtrl_DeclQuants(void *instance);

#ifdef __cplusplus
}
#endif
