// Fuzz target: the client-side decoders of Zaf messages (dictionaries plain and compressed, deltas,
// first-state lists, subscriptions, announcements, broker replies). The first byte picks the
// decoder; the rest is the message, whose length field is set to what arrived.
#include "ZafLib.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 + ZAF_HDR_SIZE || size > (1u << 20))
        return 0;
    const uint8_t which = data[0];
    std::vector<uint8_t> msg(data + 1, data + size);
    zafPut32(msg.data() + 4, uint32_t(msg.size()));
    const int len = int(msg.size());

    // A small closed dictionary that deltas and subscriptions refer to.
    tZafDict *d = zafCreateDict(8);
    static double var = 0;
    for (const char *n : {"a", "b", "c"}) {
        tZafEntryDef def;
        def.name = n;
        def.unit = "u";
        def.var = &var;
        zafDefineDictEntry(d, &def, 0);
    }
    zafCloseDict(d);
    zafStabilizeDictEntries(d);

    switch (which % 8) {
    case 0:
        if (zafMsg2DictZ(d, msg.data()) == 0)
            zafCloseDict(d);
        break;
    case 1: zafMsg2Dict(d, msg.data()); break;
    case 2:
        if (zafMsg2DictDelta(d, msg.data()) == 0)
            zafCloseDict(d);
        break;
    case 3: zafMsg2FirstStates(d, msg.data(), len > 18 ? msg[16] + 16 : 16); break;
    case 4:
        if (len >= 28)
            zafMsgZlib2Dict(d, msg.data() + 28, len - 28, int(zafGet32(msg.data() + 16) % 100000), 1);
        break;
    case 5: {
        std::vector<tZafSubsEntry> subs;
        if (zafMsg2Subs(&subs, msg.data(), d, (len > 17 && msg[17] % 2) ? 126 : 110) > 0) {
            zafCalcOffsets(d, int(subs.size()), subs.data());
            std::vector<uint8_t> out(24 + 8 * subs.size());
            zafData2Msg(out.data(), int(subs.size()), subs.data());
        }
        break;
    }
    case 6: {
        tZafServerInfo info;
        zafMsg2Announce(&info, msg.data() + 16, len - 16, 0);
        break;
    }
    default: {
        tZafBrokerIdent ident;
        zafMsg2Ident(msg.data(), &ident);
        break;
    }
    }
    zafDeleteDict(d);
    return 0;
}
