// Reading external road files as a File segment or a mesh bump loads them: an OpenCRG surface of
// 10 MB in formatted text and in binary form (21 long sections), the binary one also winding
// along a heading channel (its line followed at every record), and a binary digitised road of
// 1,000,000 points. The files are written once into a temporary directory.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int nSections = 21;
constexpr size_t targetBytes = 10u << 20;

// The files of this run, removed at its end.
struct Files {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq_bench_road_files_" + std::to_string(getpid()));
    std::string crgText, crgBinary, crgWinding, digRoad;

    Files()
    {
        std::filesystem::create_directories(dir);
        crgText = writeCrg("text.crg", true);
        crgBinary = writeCrg("binary.crg", false);
        crgWinding = writeCrg("winding.crg", false, true);
        digRoad = writeDigRoad();
    }
    ~Files() { std::filesystem::remove_all(dir); }

    double height(int record, int section) const
    {
        return 0.05 * std::sin(0.01 * record) + 0.01 * (section - nSections / 2) +
               0.002 * std::sin(0.7 * record * section);
    }

    // winding: a heading channel first, the line winding with radii of 200 m and more.
    std::string writeCrg(const char *name, bool formatted, bool winding = false)
    {
        std::string path = (dir / name).string();
        FILE *fp = fopen(path.c_str(), "wb");
        fprintf(fp,
                "$CT\nbenchmark surface\n$\n$ROAD_CRG\nreference_line_increment = 0.1\n$\n"
                "$KD_DEFINITION\n#:%s\n",
                formatted ? "LRFI" : "KRBI");
        if (winding)
            fprintf(fp, "D:reference line phi,rad\n");
        for (int j = 0; j < nSections; ++j)
            fprintf(fp, "D:long section at v = %.1f,m\n", -2.0 + 0.2 * j);
        fprintf(fp, "$\n$$$$\n");
        const int channels = nSections + (winding ? 1 : 0);
        size_t record = formatted ? channels * 10 + 1 : channels * 4;
        auto binary = [fp](double v) {
            float f = static_cast<float>(v);
            uint32_t u;
            memcpy(&u, &f, 4);
            unsigned char be[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                   static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
            fwrite(be, 1, 4, fp);
        };
        for (int i = 0; static_cast<size_t>(i) * record < targetBytes; ++i) {
            if (winding)
                binary(5.0 * std::sin(0.0001 * i));
            for (int j = 0; j < nSections; ++j) {
                double v = height(i, j);
                if (formatted)
                    fprintf(fp, "%10.4f", v);
                else
                    binary(v);
            }
            if (formatted)
                fputc('\n', fp);
        }
        fclose(fp);
        return path;
    }

    // A gently winding track of 1,000,000 points 0.5 m apart with elevation and slope.
    std::string writeDigRoad()
    {
        std::string text = (dir / "track.txt").string(), bin = (dir / "track.dig").string();
        FILE *fp = fopen(text.c_str(), "w");
        fprintf(fp, "#NAME benchmark track\n:x y z q\n");
        double x = 0.0, y = 0.0, heading = 0.0;
        for (int i = 0; i < 1000000; ++i) {
            fprintf(fp, "%.3f %.3f %.3f %.4f\n", x, y, 0.001 * i, 0.002);
            heading += 0.002 * std::sin(0.0005 * i);
            x += 0.5 * std::cos(heading);
            y += 0.5 * std::sin(heading);
        }
        fclose(fp);
        roadCreateBinDigFile(text.c_str(), bin.c_str(), -1, -1, "", "", "", -1, "");
        return bin;
    }
};

const Files &files()
{
    static Files f;
    return f;
}

void loadFile(benchmark::State &state, const std::string &path)
{
    int points = 0;
    for (auto _ : state) {
        tRoad *road = RoadNew();
        int idx = roadAddExtFile(road, path.c_str(), 0);
        if (idx < 0) {
            state.SkipWithError("file not read");
            RoadDelete(road);
            break;
        }
        points = road->extFiles[idx]->nPoints;
        RoadDelete(road);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["points"] = points;
}

void BM_ReadOpenCRGText(benchmark::State &state)
{
    loadFile(state, files().crgText);
}
BENCHMARK(BM_ReadOpenCRGText)->Unit(benchmark::kMillisecond);

void BM_ReadOpenCRGBinary(benchmark::State &state)
{
    loadFile(state, files().crgBinary);
}
BENCHMARK(BM_ReadOpenCRGBinary)->Unit(benchmark::kMillisecond);

void BM_ReadOpenCRGWinding(benchmark::State &state)
{
    loadFile(state, files().crgWinding);
}
BENCHMARK(BM_ReadOpenCRGWinding)->Unit(benchmark::kMillisecond);

void BM_ReadDigRoad1M(benchmark::State &state)
{
    loadFile(state, files().digRoad);
}
BENCHMARK(BM_ReadDigRoad1M)->Unit(benchmark::kMillisecond);

} // namespace
