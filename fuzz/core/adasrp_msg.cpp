// Fuzz target for the ADAS platform protocol's decoders: any bytes (at most one datagram) as a
// message the client receives from the platform and as one the server receives from a client;
// what is decoded must stay within the record, and the client's frames go into a small queue.
#include "ADASRPLink.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > ADASRP_MaxMsgSize)
        size = ADASRP_MaxMsgSize;
    const int n = (int)size;

    tADASRP_Link client{};
    const int r = ADASRP_DecodeClientMsg(&client, data, n);
    if (r < 0 || r > n || client.Rx.nCAN < 0 || client.Rx.nCAN > ADASRP_MaxCANFrames)
        __builtin_trap();
    if (strnlen(client.Rx.Hello.Text, ADASRP_TextSize) == ADASRP_TextSize)
        __builtin_trap();
    static tADASRP_MsgQueue *queue = ADASRP_MsgQueueCreate(3);
    for (int k = 0; k < client.Rx.nCAN; k++)
        ADASRP_MsgQueueWriteMsg(queue, &client.Rx.CAN[k]);
    tADASRP_CANMsg m;
    while (ADASRP_MsgQueueReceiveMsg(queue, &m) == 1) {
    }

    tADASRP_Link server{};
    if (ADASRP_DecodeServerMsg(&server, data, n) == 0) {
        if (server.Rx.nCAN < 0 || server.Rx.nCAN > ADASRP_MaxCANFrames ||
            strnlen(server.OldText, ADASRP_TextSize) == ADASRP_TextSize)
            __builtin_trap();
        // What was taken over can be sent on within one datagram.
        uint8_t out[ADASRP_MaxMsgSize];
        server.Version = server.RxVersion;
        server.TxType = server.RxType;
        server.Tx = server.Rx;
        if (ADASRP_EncodeServerMsg(&server, out) > ADASRP_MaxMsgSize)
            __builtin_trap();
    }
    return 0;
}
