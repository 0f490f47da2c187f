// ADASRP.h — the UDP bridge to an external ADAS platform: announced to the platform during the
// start of a test run (which waits up to 1 s for its answer), it sends the vehicle's position,
// speed and yaw rate at a fixed interval and queues the CAN frames the platform sends; user code
// takes them from the queue and may send single frames. Off unless the simulation parameters
// name the platform ("ADASRP.Host", "ADASRP.Port").
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ADASRP_StartClient(void); // 0, -1 when the link could not be opened
void ADASRP_CheckReady(void);
int ADASRP_Receive(void);    // 0
int ADASRP_Send(void);       // 0, -1 when the vehicle state was not sent
int ADASRP_StopClient(void); // 0
int ADASRP_DeclQuants(void); // 0

// For user code, on the main loop's thread. 1 with the oldest frame, 0 when the queue is empty,
// -1 without a queue.
int ADASRP_RecvCANMsg(int32_t *id, uint64_t *data, int16_t *len);
int ADASRP_SendCANMsg(int32_t id, const uint8_t *data, int len); // 0, -1

// The queue's capacity for a receive interval (s) and the "ADASRP.QueueSize" asked for (only a
// larger one counts).
int ADASRP_QueueSize(double receiveInterval, int asked);

#ifdef __cplusplus
}
#endif
