// Speed of the Zaf server's per-cycle work: packing one data message of 2,000 subscribed
// quantities (with the queue node it lives in), a poll with no traffic, and one data period of
// 1, 4 and 16 clients subscribed to the same 2,000 quantities over loopback (pack and send).
#include "ZafServer.h"
#include "ZafTestClient.h"
#include "alloc_count.h"
#include "common/ZafBrokerPort.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace {
// Measures what the Zaf server spends per cycle on packing, on idle polling and on sending to
// several clients. The packing benchmark works directly on a dictionary, a subscription list and a
// queue, without a server. The other two run a real server on the global zafs, in the order
// ZafsInit, definitions, ZafsReady, clients, timed loop, ZafsExit. Server and clients share a
// process, so the server has to be polled by hand while clients connect; only in the last
// benchmark does a second thread read the data.
void BM_PackDataMessage2000(benchmark::State &state)
{
    // 2,000 quantities of mixed types, subscribed in the order a client sends them.
    static std::vector<double> d(800);
    static std::vector<float> f(400);
    static std::vector<int> i(400);
    static std::vector<short> s(200);
    static std::vector<unsigned char> c(200);
    tZafDict *dict = zafCreateDict(2048);
    auto def = [&](const std::string &name, unsigned ut, unsigned tt, void *var) {
        tZafEntryDef e;
        e.name = name.c_str();
        e.unit = "";
        e.userType = ut;
        e.transportType = tt;
        // Marks a double that travels as a float, the only case here where the two types differ.
        e.floatTransport = ut == 0 && tt == 1;
        e.var = var;
        zafDefineDictEntry(dict, &e, 0);
    };
    // Every fourth double is sent as a float, which makes 200 of the 800; the other 600 keep their
    // full width.
    for (size_t k = 0; k < d.size(); ++k)
        def("D" + std::to_string(k), 0, k % 4 == 0 ? 1 : 0, &d[k]);
    for (size_t k = 0; k < f.size(); ++k)
        def("F" + std::to_string(k), 1, 1, &f[k]);
    for (size_t k = 0; k < i.size(); ++k)
        def("I" + std::to_string(k), 2, 2, &i[k]);
    for (size_t k = 0; k < s.size(); ++k)
        def("S" + std::to_string(k), 4, 4, &s[k]);
    for (size_t k = 0; k < c.size(); ++k)
        def("C" + std::to_string(k), 7, 7, &c[k]);
    zafCloseDict(dict);
    // Requests every entry once, in dictionary order: 800 + 400 + 400 + 200 + 200 = 2,000 names.
    std::vector<tZafSubsRequest> req(size_t(dict->count));
    for (int k = 0; k < dict->count; ++k)
        req[size_t(k)].names = dict->at(k)->Name;
    std::vector<tZafSubsEntry> subs;
    zafMakeSubs(&subs, dict, &req, 0);
    // The offsets have to be set before anything is packed. The size returned here is used for the
    // queue's nodes and for the message header alike.
    const int size = zafCalcOffsets(dict, int(subs.size()), subs.data());
    tZafQueue queue;
    zafQueueInit(&queue, 4, size);
    uint32_t seq = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        tZafQueueNode *node = zafQueueAlloc(&queue);
        zafQueuePrepend(&queue, node);
        node->seq = ++seq;
        zafSetHeader(node->msg, ZafMsg_Data, uint32_t(size));
        // The sequence number goes in at byte 16; the first message carries 1.
        zafPut32(node->msg + 16, node->seq);
        zafData2Msg(node->msg, int(subs.size()), subs.data());
        benchmark::DoNotOptimize(node->msg);
        // Changes one double per message, moving on through the 800, so successive messages
        // differ.
        d[seq % d.size()] += 1;
    }
    state.counters["quantities"] = double(subs.size());
    state.counters["bytes"] = size;
    state.counters["allocs_per_msg"] = double(benchAllocations.load() - before) / double(state.iterations());
    zafQueueExit(&queue);
    zafDeleteDict(dict);
}
BENCHMARK(BM_PackDataMessage2000);

void BM_PollNoTraffic(benchmark::State &state)
{
    zaftest::useOwnBrokerPort();
    ZafsInit(10, 0, 0xFFFFFFFFu, 1000);
    // Static, because the server is given its address and reads the value later.
    static double v = 1;
    ZafsDefDouble("B.v", "", 0, &v);
    ZafsReady();
    std::vector<int> idle;
    for (int k = 0; k < state.range(0); ++k) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // Takes the server's port from its own address record and replaces only the host by the
        // loopback.
        sockaddr_in a = zafs.AnchorAddr;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        idle.push_back(fd);
        // The kernel completes connect on its own, but the server counts the client only once it
        // has been polled. This polls until the count exceeds k, giving up after 200 tries about 1
        // ms apart.
        for (int t = 0; t < 200 && zafs.nClients() <= k; ++t) {
            ZafsPoll(0);
            usleep(1000);
        }
    }
    // The loop's clock is simulated: it starts at 0 and advances 1 ms per poll, however long the
    // poll takes.
    double t = 0;
    const long before = benchAllocations.load();
    for (auto _ : state)
        ZafsPoll(t += 0.001);
    // The number the server really holds, which shows whether all the sockets were accepted.
    state.counters["clients"] = zafs.nClients();
    state.counters["allocs_per_poll"] = double(benchAllocations.load() - before) / double(state.iterations());
    for (int fd : idle)
        close(fd);
    ZafsExit();
}
BENCHMARK(BM_PollNoTraffic)->Arg(0)->Arg(1)->Arg(10);

// One data period in explicit-data mode: every client subscribed to the same 2,000 quantities of
// mixed types gets its data message. The clients read their data on a thread of their own, as
// front ends in other processes would.
void BM_DataPeriodClients(benchmark::State &state)
{
    zaftest::useOwnBrokerPort();
    ZafsInit(ZAF_MAX_CLIENTS, 0, 0xFFFFFFFFu, 1000);
    ZafsSetOption(ZafOpt_CheckInterval, 0, 0);
    static std::vector<double> d(800);
    static std::vector<float> f(400);
    static std::vector<int> i(400);
    static std::vector<short> s(200);
    static std::vector<unsigned char> c(200);
    std::vector<std::string> names;
    // Defines a quantity and keeps its name in one step, so the clients later subscribe in the
    // order of definition.
    auto name = [&](const char *prefix, size_t k) { return names.emplace_back(prefix + std::to_string(k)).c_str(); };
    for (size_t k = 0; k < d.size(); ++k)
        (k % 4 == 0 ? ZafsDefDouble4 : ZafsDefDouble)(name("D", k), "", 0, &d[k]);
    for (size_t k = 0; k < f.size(); ++k)
        ZafsDefFloat(name("F", k), "", 0, &f[k]);
    for (size_t k = 0; k < i.size(); ++k)
        ZafsDefInt(name("I", k), "", 0, 0, &i[k]);
    for (size_t k = 0; k < s.size(); ++k)
        ZafsDefShort(name("S", k), "", 0, 0, &s[k]);
    for (size_t k = 0; k < c.size(); ++k)
        ZafsDefUChar(name("C", k), "", 0, 0, &c[k]);
    ZafsReady();

    // While a client waits for an answer it calls idle, which polls the server on this same
    // thread; without that, connect and subscribe would wait for a server nobody runs. Once the
    // flag is cleared, idle does nothing and cannot disturb the timed loop.
    std::atomic<bool> setUp{true};
    const zaftest::Idle idle = [&] {
        if (setUp)
            ZafsPoll(ZafGetTime_s());
    };
    std::vector<std::unique_ptr<zaftest::Client>> clients;
    for (int k = 0; k < state.range(0); ++k) {
        auto cl = std::make_unique<zaftest::Client>(idle);
        if (!cl->connect(htonl(INADDR_LOOPBACK), ntohs(zafs.AnchorAddr.sin_port)) || !cl->subscribe(names, 0)) {
            state.SkipWithError("client set-up failed");
            ZafsExit();
            return;
        }
        clients.push_back(std::move(cl));
    }
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
    // A few more polls let the server deal with what the set-up left behind before the timing
    // starts.
    for (int t = 0; t < 10; ++t)
        ZafsPoll(ZafGetTime_s());
    setUp = false;

    std::atomic<bool> stop{false};
    std::atomic<long> received{0};
    std::thread reader([&] {
        std::vector<pollfd> fds;
        for (auto &cl : clients)
            fds.push_back({cl->dataSocket(), POLLIN, 0});
        static uint8_t buf[65536];
        while (!stop) {
            // The 20 ms timeout bounds how long the thread takes to notice stop when no data
            // arrives.
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            // Each ready socket is drained until recv has nothing more, and each successful recv
            // counts as one message.
            for (pollfd &p : fds)
                while (p.revents && recv(p.fd, buf, sizeof buf, MSG_DONTWAIT) > 0)
                    ++received;
        }
    });

    double t = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        ZafsNewData(t += 0.001);
        d[size_t(state.iterations()) % d.size()] += 1;
    }
    state.counters["clients"] = zafs.nClients();
    state.counters["bytes"] = zafs.Clients.empty() ? 0 : zafs.Clients[0]->dataMsgSize;
    state.counters["allocs_per_period"] = double(benchAllocations.load() - before) / double(state.iterations());
    // The thread uses the clients' sockets and fds by reference, so it has to be stopped and
    // joined before the clients are destroyed. The join also makes the count in received final.
    stop = true;
    reader.join();
    // One message per client and period is expected: 4 clients over 1000 periods give 4000, and
    // 3000 received would show as 0.75.
    state.counters["received_share"] = double(received) / double(state.iterations() * state.range(0));
    clients.clear();
    ZafsExit();
}
// Wall-clock time is used for the results and for choosing the iteration count, so time spent
// blocked in sending counts too.
BENCHMARK(BM_DataPeriodClients)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();
} // namespace
