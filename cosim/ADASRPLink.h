// ADASRPLink.h — the UDP message protocol between the program (client) and an external ADAS
// platform (server): the link record, the client's and the server's side, the encoding and
// decoding of the messages (big-endian numbers, the 8 CAN data bytes in their own order), and the
// ring buffer that keeps the CAN frames arriving from the platform.
#pragma once

#include <netinet/in.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ADASRP_Version = 257,    // the protocol spoken here
    ADASRP_OldVersion = 256, // a platform or client of the old protocol
    ADASRP_MaxMsgSize = 256, // bytes of one datagram
    ADASRP_TextSize = 128,   // a text with its zero byte
    ADASRP_MaxCANFrames = 10 // frames of a list the record holds
};

// Message types.
enum { ADASRP_Hello = 1, ADASRP_Stop = 2, ADASRP_VhclState = 5, ADASRP_CAN = 6, ADASRP_CANList = 7 };

// The markers of the hello (client) and of its answer (server).
#define ADASRP_HELLO_MARKER 0x56514150u
#define ADASRP_ANSWER_MARKER 0x41505251u

// Error codes of ClientInit and ServerInit.
enum { ADASRP_ErrPort = 2, ADASRP_ErrHost = 3, ADASRP_ErrSocket = 4, ADASRP_ErrBind = 5, ADASRP_ErrNonBlock = 6 };

typedef struct tADASRP_CANMsg {
    int32_t Id;
    uint8_t Data[8];
    int16_t Len;
    int64_t Time; // ms
} tADASRP_CANMsg;

typedef struct tADASRP_HelloMsg {
    uint64_t Time;
    uint32_t Marker;
    uint16_t Version;
    char Text[ADASRP_TextSize];
} tADASRP_HelloMsg;

// The vehicle state the client sends (its values are the bridge's).
typedef struct tADASRP_VhclStateMsg {
    double YawRate; // rad/s
    double DistInc; // m since the last message
    int32_t SimTime_s;
    int32_t Lat, Long;  // 1e-7 degree
    int32_t Elev;       // cm
    int32_t vy, vx, vz; // cm/s
    int32_t SimTime_ms;
    int32_t RealTime_s, RealTime_ms;
    uint8_t Reverse;
} tADASRP_VhclStateMsg;

// The body of a message of either direction.
typedef struct tADASRP_Body {
    tADASRP_HelloMsg Hello;
    tADASRP_VhclStateMsg State;
    int32_t nCAN; // frames of a list (one for a single frame)
    tADASRP_CANMsg CAN[ADASRP_MaxCANFrames];
} tADASRP_Body;

typedef struct tADASRP_Link {
    uint16_t Version, Word2;       // own header words
    uint16_t RxVersion, RxWord2;   // of the last message received
    char OldText[ADASRP_TextSize]; // leads a vehicle state of the old protocol
    struct sockaddr_in Peer;       // client: the platform
    struct sockaddr_in Client;     // server: the client it serves
    int HasClient;
    double ClientTime; // server: time of the client's first message
    int Port;
    int Blocking;
    int Open;
    int Sock;
    int32_t TxType;
    tADASRP_Body Tx;
    int32_t RxType;
    tADASRP_Body Rx;
} tADASRP_Link;

// 0, or -1 with *err set. The client's socket is connected to the platform: datagrams of any
// other sender never reach it.
int ClientInit(tADASRP_Link *l, int port, int nonBlocking, int *err, const char *host);
int ClientSend(tADASRP_Link *l);    // bytes sent, 0 nothing to send, -1 closed or failed
int ClientReceive(tADASRP_Link *l); // length; 0 or below: nothing read; -1 closed
void ClientExit(tADASRP_Link *l);

int ServerInit(tADASRP_Link *l, int port, int nonBlocking, int *err);
int ServerSend(tADASRP_Link *l);                    // bytes, 0 nothing, -1 failed or closed, -2 no client
int ServerReceive(tADASRP_Link *l, double timeout); // 0 decoded, -errno, -1 otherwise
void ServerExit(tADASRP_Link *l);

// The encoding of the outgoing message into buf (ADASRP_MaxMsgSize bytes): its length, 0 when
// nothing is to be sent.
int ADASRP_EncodeClientMsg(const tADASRP_Link *l, uint8_t *buf);
int ADASRP_EncodeServerMsg(const tADASRP_Link *l, uint8_t *buf);
// Decoding of a received datagram of n bytes into the record's incoming fields, never reading
// beyond it or writing beyond the record's frames. Client side: n, or 0 for a message that
// carries nothing (shorter than its layout, or a frame list of no frames); server side: 0 when
// taken over, -1 when dropped.
int ADASRP_DecodeClientMsg(tADASRP_Link *l, const uint8_t *buf, int n);
int ADASRP_DecodeServerMsg(tADASRP_Link *l, const uint8_t *buf, int n);

void convertIPAddr(uint32_t addr, char *text); // "%u.%u.%u.%u"; text of at least 16 bytes
double getTime(void);                          // wall-clock seconds

/* ---- the receive queue ------------------------------------------------------------------------ */
typedef struct tADASRP_MsgQueue {
    int Capacity;
    tADASRP_CANMsg *Msg;
    int ReadPos, WritePos;
    int Unread;        // 1 while it holds frames not read
    int32_t nReceived; // frames written
    int32_t nLost;     // frames overwritten before they were read
} tADASRP_MsgQueue;

tADASRP_MsgQueue *ADASRP_MsgQueueCreate(int capacity);
void ADASRP_MsgQueueDelete(tADASRP_MsgQueue *q);
int ADASRP_MsgQueueWriteMsg(tADASRP_MsgQueue *q, const tADASRP_CANMsg *msg); // 1
int ADASRP_MsgQueueReceiveMsg(tADASRP_MsgQueue *q, tADASRP_CANMsg *msg);     // 1, 0 none
int ADASRP_MsgQueueReceiveBuf(tADASRP_MsgQueue *q, void *buf, int size);     // -1
int ADASRP_MsgQueueReceiveAll(tADASRP_MsgQueue *q, void *buf, int size);     // -1
int ADASRP_MsgQueueWriteBuf(tADASRP_MsgQueue *q, const void *buf, int size); // -1

#ifdef __cplusplus
}
#endif
