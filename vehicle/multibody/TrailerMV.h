// TrailerMV.h — the trailer body variants' equations of motion, each reached through its entry
// points with the trailer instance as the only argument: kinematics, dynamics (A * qpp = B formed,
// solved and stored in the instance), and the rotation of Fr1 from its angles alone. Each instance
// builds a table of its own for the multibody evaluator when it is created and releases it when it
// is deleted, so two trailers of one variant share nothing.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tTrailerModel;

/* Each variant: New builds and checks the instance's table (0, or -1 after logging what is wrong
   with it); then the kinematics, the dynamics and the rotation of Fr1. */
int Trailer_Semi1Axle_MV_New(struct tTrailerModel *tr);
void Trailer_Semi1Axle_MV_Kin_Calc(struct tTrailerModel *tr);
void Trailer_Semi1Axle_MV_Dyn_Calc(struct tTrailerModel *tr);
void Trailer_Semi1Axle_MV_Fr1_Tr2Fr0_Calc(struct tTrailerModel *tr);

int Trailer_Semi2Axle_MV_New(struct tTrailerModel *tr);
void Trailer_Semi2Axle_MV_Kin_Calc(struct tTrailerModel *tr);
void Trailer_Semi2Axle_MV_Dyn_Calc(struct tTrailerModel *tr);
void Trailer_Semi2Axle_MV_Fr1_Tr2Fr0_Calc(struct tTrailerModel *tr);

int Trailer_Semi3Axle_MV_New(struct tTrailerModel *tr);
void Trailer_Semi3Axle_MV_Kin_Calc(struct tTrailerModel *tr);
void Trailer_Semi3Axle_MV_Dyn_Calc(struct tTrailerModel *tr);
void Trailer_Semi3Axle_MV_Fr1_Tr2Fr0_Calc(struct tTrailerModel *tr);

int Trailer_Drawbar2Axle_MV_New(struct tTrailerModel *tr);
void Trailer_Drawbar2Axle_MV_Kin_Calc(struct tTrailerModel *tr);
void Trailer_Drawbar2Axle_MV_Dyn_Calc(struct tTrailerModel *tr);
void Trailer_Drawbar2Axle_MV_Fr1_Tr2Fr0_Calc(struct tTrailerModel *tr);

int Trailer_Drawbar3Axle_MV_New(struct tTrailerModel *tr);
void Trailer_Drawbar3Axle_MV_Kin_Calc(struct tTrailerModel *tr);
void Trailer_Drawbar3Axle_MV_Dyn_Calc(struct tTrailerModel *tr);
void Trailer_Drawbar3Axle_MV_Fr1_Tr2Fr0_Calc(struct tTrailerModel *tr);


/* Releases the instance's table (any variant); nothing without one. */
void Trailer_MV_Delete(struct tTrailerModel *tr);

#ifdef __cplusplus
}
#endif
