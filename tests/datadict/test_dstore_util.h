// test_dstore_util.h — result-storage fixture: a dictionary, the thread-kind table with the
// "dstore" kind inline or on its own thread, a store, and a record of the store-end hook.
#pragma once

#include "DStore.h"
#include "SysUtils.h"
#include "VQThread.h"
#include "test_ddict_util.h"
#include "test_dstore_reader.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace ddtest {

struct StoreEnd {
    int aborted;
    long long written;
    int fileCount;
    std::string fileName;
};

inline std::vector<StoreEnd> &storeEnds()
{
    static std::vector<StoreEnd> all;
    return all;
}

inline void recordStoreEnd(tDStore *, int aborted, long long written, int fileCount, const char *fileName)
{
    storeEnds().push_back({aborted, written, fileCount, fileName});
}

class StoreTest : public DictTest {
protected:
    void startStorage(bool threaded)
    {
        VQTh_Init();
        VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, threaded ? 1 : 0);
        DStoreInit();
        DStoreSetWriteSize(65536);
        DStoreSetWriteTaskDelay(300);
        DStoreSetMaxFileSize(2048);
        storeEnds().clear();
        store = DStoreCreate();
        DStoreSetStoreEndHook(store, recordStoreEnd);
    }
    void TearDown() override
    {
        if (store) {
            DStoreSaveEnd(store, 1);
            waitIdle();
            DStoreDelete(store);
        }
        DStoreUninit();
        VQTh_Cleanup();
        DictTest::TearDown();
    }
    // Waits until done() holds, polling every millisecond (`seconds` worth of polls at most).
    template <class Done> bool waitUntil(Done done, double seconds = 20)
    {
        for (double t = 0; t < seconds; t += 0.001) {
            if (done())
                return true;
            SysUSleep(1000);
        }
        return false;
    }
    bool waitIdle(double seconds = 20)
    {
        return waitUntil([this] { return !DStoreActive(store); }, seconds);
    }
    // Puts a vector, pacing the producer like the real-time loop so that a writer thread keeps up.
    int put()
    {
        long long ring = 0, buffered = 0;
        DStoreExtSaveStatus(store, nullptr, &ring, &buffered, nullptr, nullptr, nullptr);
        for (int i = 0; i < 20000 && DStoreActive(store) && buffered > ring / 2; ++i) {
            SysUSleep(200);
            DStoreExtSaveStatus(store, nullptr, &ring, &buffered, nullptr, nullptr, nullptr);
        }
        return DStorePutVec(store);
    }
    std::string scratch(const std::string &name)
    {
        const std::string p = scratchPath(name);
        std::remove(p.c_str());
        std::remove((p + ".info").c_str());
        return p;
    }
    tDStore *store = nullptr;
};

// While it lives, no file may grow beyond the limit: writes past it fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok = false;

private:
    struct rlimit old_;
};

inline bool fileExists(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

} // namespace ddtest
