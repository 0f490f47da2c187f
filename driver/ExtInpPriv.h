// ExtInpPriv.h — what the replay module's files share: the per-channel settings and samples of one
// input file, and the reader that turns the file's text into the samples of the selected channels.
#pragma once

#include "ExtInp.h"

#include <string>
#include <vector>

namespace extinp {

// Sizes the reader accepts; a file beyond them is refused with a message naming it.
constexpr int kMaxLine = 9999;        // characters of one line, without its end
constexpr int kMaxColumns = 500;      // names in the header line
constexpr long kMaxValues = 1L << 26; // samples times replayed channels (512 MiB of doubles)

struct Channel {
    bool selected = false;
    std::string column; // the file's column that feeds the channel
    int filterKind = 0; // 0 none, 1 moving average
    int filterN = 1;
    double Offset = 0, Factor = 1, LimitLow = -1e38, LimitHigh = 1e38;
    std::vector<double> data; // the samples, with two repeated ones behind the last
    tExtInpCh *target = nullptr;
};

struct FileRecord {
    double vStart = 0, steerStart = 0, brakeParkStart = 0, gasMax = 1;
    int startGear = 0;
    int n = 0; // samples, the first repeated one included
    Channel ch[ExtInpCh_Count];
    std::vector<int> interp; // channels interpolated each cycle
    double t0 = 0.001;
    int applied = 0;
    int hint = 0; // segment of the reference found last (a search hint)
};

// Reads the samples of the selected channels of rec from the named file (refCh: the channel whose
// limits select the lines, 0 time or 56 distance). 0, or -1 after a logged error; the samples of
// the fed channels hold the accepted lines only, without the repeated ones.
int readFile(const char *path, FileRecord &rec, int refCh);

} // namespace extinp
