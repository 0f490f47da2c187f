// RoadUtil.cpp - memory wrappers, texts, file look-up in the road data directories, materials,
// the hash of sign names and the release of records the road handle owns (grids, areas,
// external files, mapping lists, sign type table).
#include "Road.h"
#include "VQMem.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// No single block of the road library comes near this; a larger request is a wrong count.
constexpr unsigned long long maxBlockBytes = 1ull << 32;

// Byte count of count x size, or false when either is negative or the product is too large.
bool blockBytes(long long count, long long size, size_t *bytes)
{
    // The sign test must come before the casts: as size_t, a count of -1 would turn into a huge
    // positive number.
    if (count < 0 || size < 0)
        return false;
    size_t product = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(count), static_cast<size_t>(size), &product))
        return false;
    if (product > maxBlockBytes)
        return false;
    *bytes = product;
    return true;
}

// A directory passes as well, since stat succeeds for whatever exists under the name.
bool fileExists(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

bool isAbsolutePath(const char *name)
{
    if (name[0] == '/')
        return true;
    // The second character is read only after the first is known not to be the terminator. A drive
    // prefix such as "C:" counts as absolute; an empty name falls through and counts as relative.
    if (name[0] != '\0' && name[1] == ':')
        return true;
    return name[0] == '\\' && name[1] == '\\';
}

// Static stand-by table holding just the terminator. RoadDataDirs points here until a table is
// installed, and RoadSetDataDirectories compares against this address so that it does not free
// static memory.
char *emptyDataDirs[1] = {nullptr};

struct ColourName {
    const char *name;
    float r, g, b;
};

const ColourName colourNames[] = {
    {"black", 0, 0, 0},  {"white", 1, 1, 1}, {"red", 1, 0, 0},     {"green", 0, 1, 0},         {"blue", 0, 0, 1},
    {"yellow", 1, 1, 0}, {"cyan", 0, 1, 1},  {"magenta", 1, 0, 1}, {"grey", 0.5f, 0.5f, 0.5f},
};

void freeText(char **text)
{
    free(*text);
    *text = nullptr;
}

} // namespace

extern "C" {

// The table ends with a null pointer, so loops over it need neither a count nor a null test of the
// table itself.
char **RoadDataDirs = emptyDataDirs;

void *roadMemAlloc(int count, int size)
{
    size_t bytes = 0;
    if (!blockBytes(count, size, &bytes))
        return nullptr;
    return VQ_TryMalloc(bytes);
}

void *roadMemCalloc(int count, int size)
{
    size_t bytes = 0;
    if (!blockBytes(count, size, &bytes))
        return nullptr;
    return VQ_TryCalloc(1, bytes);
}

// A null result has two meanings: with a zero count or size the block has been freed, while a size
// refused by blockBytes leaves the old block untouched and still owned by the caller.
void *roadMemRealloc(void *block, int count, int size)
{
    if (count == 0 || size == 0) {
        free(block);
        return nullptr;
    }
    size_t bytes = 0;
    if (!blockBytes(count, size, &bytes))
        return nullptr;
    return VQ_TryRealloc(block, bytes);
}

// Resizes like realloc but clears the grown part. Going from 4 to 6 elements of 8 bytes clears
// bytes 32 to 47; shrinking clears nothing.
void *roadMemRecalloc(void *block, int oldCount, int newCount, int size)
{
    size_t newBytes = 0, oldBytes = 0;
    // Both sizes are checked before the block is touched, so a bad oldCount cannot fail after the
    // block has already moved.
    if (!blockBytes(newCount, size, &newBytes) || !blockBytes(oldCount, size, &oldBytes))
        return nullptr;
    auto *p = static_cast<char *>(VQ_TryRealloc(block, newBytes));
    if (!p)
        return nullptr;
    if (newBytes > oldBytes)
        memset(p + oldBytes, 0, newBytes - oldBytes);
    return p;
}

// Makes neededIdx a valid index by doubling the capacity: capacity 4 and index 9 go through 8 to
// 16. The added elements are not cleared. On failure the whole block is freed and the capacity set
// to 0, so the caller loses the old elements too.
void *roadMemCheckAndRealloc(void **block, int neededIdx, int *capacity, int size)
{
    if (!block || !capacity)
        return nullptr;
    if (neededIdx < *capacity)
        return *block;
    // Starts from 1 because doubling 0 would loop forever. The 64-bit type lets the doubling pass
    // INT32_MAX without overflow; the test after the loop then turns such a capacity into a
    // failure.
    long long cap = *capacity > 0 ? *capacity : 1;
    while (cap <= neededIdx)
        cap *= 2;
    void *p = nullptr;
    if (cap <= INT32_MAX)
        p = roadMemRealloc(*block, static_cast<int>(cap), size);
    if (!p) {
        free(*block);
        *block = nullptr;
        *capacity = 0;
        return nullptr;
    }
    *block = p;
    *capacity = static_cast<int>(cap);
    return p;
}

char *roadStrDup(const char *text)
{
    return VQ_TryStrDup(text);
}

// Builds the complete new table before touching the old one, so a failed allocation leaves the
// current directories in force. Empty strings are skipped, and the texts are copied, so the caller
// keeps its own array.
void RoadSetDataDirectories(const char *const *dirs)
{
    if (!dirs)
        return;
    int count = 0;
    for (int i = 0; dirs[i]; ++i)
        if (dirs[i][0] != '\0')
            ++count;
    // The extra zeroed slot is the terminator. With no usable directory the table consists of it
    // alone.
    auto **table = static_cast<char **>(roadMemCalloc(count + 1, sizeof(char *)));
    if (!table)
        return;
    int n = 0;
    for (int i = 0; dirs[i]; ++i) {
        if (dirs[i][0] == '\0')
            continue;
        table[n] = roadStrDup(dirs[i]);
        if (!table[n]) {
            for (int k = 0; k < n; ++k)
                free(table[k]);
            free(table);
            return;
        }
        ++n;
    }
    if (RoadDataDirs != emptyDataDirs) {
        for (int i = 0; RoadDataDirs[i]; ++i)
            free(RoadDataDirs[i]);
        free(RoadDataDirs);
    }
    RoadDataDirs = table;
}

// On success returns 1 and a heap copy of the found path, which the caller must free. An absolute
// name is tried just as it stands; a relative one first from the working directory, then in each
// data directory in table order, and the first hit wins. A failed copy is reported like a missing
// file.
int RoadCheckPath(const char *name, char **out)
{
    if (out)
        *out = nullptr;
    if (!name || !out)
        return 0;
    if (isAbsolutePath(name)) {
        if (!fileExists(name))
            return 0;
        *out = roadStrDup(name);
        return *out ? 1 : 0;
    }
    if (fileExists(name)) {
        *out = roadStrDup(name);
        return *out ? 1 : 0;
    }
    char joined[1024];
    for (int i = 0; RoadDataDirs[i]; ++i) {
        int n = snprintf(joined, sizeof(joined), "%s/%s", RoadDataDirs[i], name);
        // A cut name would be some other file's name: such a directory is not tried at all.
        if (n < 0 || n >= static_cast<int>(sizeof(joined)))
            continue;
        if (fileExists(joined)) {
            *out = roadStrDup(joined);
            return *out ? 1 : 0;
        }
    }
    return 0;
}

// With owned set, the slot's text is on the heap and is freed on replacement. Without it the old
// pointer is dropped unfreed, and a slot that already holds text keeps it unless src is empty.
void roadCpyStr(const char *src, char **slot, int owned)
{
    if (!slot)
        return;
    bool srcEmpty = !src || src[0] == '\0';
    if (srcEmpty) {
        if (owned)
            free(*slot);
        *slot = nullptr;
        return;
    }
    bool slotEmpty = !*slot || (*slot)[0] == '\0';
    if (slotEmpty) {
        if (owned)
            free(*slot);
        *slot = roadStrDup(src);
        return;
    }
    // Equal texts are left alone, which also covers src being the slot's own pointer: freeing
    // first would destroy the source of the copy.
    if (owned && strcmp(*slot, src) != 0) {
        free(*slot);
        *slot = roadStrDup(src);
    }
}

// Rotates the 32-bit hash left by 7 and mixes in the next byte. "AB" starts at 0x41, rotates to
// 0x2080 and ends as 0x20C2. Reading unsigned bytes keeps the result independent of the signedness
// of char.
unsigned roadHashFcn(const char *text)
{
    if (!text || text[0] == '\0')
        return 0;
    auto *p = reinterpret_cast<const unsigned char *>(text);
    uint32_t hash = p[0];
    for (++p; *p; ++p)
        hash = *p ^ ((hash << 7) | (hash >> 25));
    return hash;
}

// Frees the texts and nulls their pointers, so a second call does no harm. The record itself and
// its colour values stay.
void roadFreeMaterial(tRoadMaterial *material)
{
    if (!material)
        return;
    freeText(&material->material);
    freeText(&material->textureFile);
    freeText(&material->unit);
}

// Reads the text in a fixed order: as numeric colour, then as colour name, otherwise as texture
// file. texU and texV take effect in the texture case alone; an empty text resets the material.
void roadSetMaterial(tRoadMaterial *material, const char *text, double texU, double texV)
{
    if (!material)
        return;
    if (!text || text[0] == '\0') {
        roadFreeMaterial(material);
        material->red = material->green = material->blue = -1.0f;
        material->alpha = 1.0f;
        material->texU = material->texV = 0.0f;
        return;
    }
    // The caller may pass the material's own text back in; it must then be neither copied nor
    // freed, as it is still parsed below.
    if (material->material != text) {
        char *copy = roadStrDup(text);
        free(material->material);
        material->material = copy;
    }
    float c[4] = {0, 0, 0, 1.0f};
    // Between numbers one non-blank character is read and dropped, and dropped items do not count
    // in nRead. "0.2,0.4,0.6" gives 3, so alpha becomes 1.
    int nRead = sscanf(text, "%f%*1s%f%*1s%f%*1s%f", &c[0], &c[1], &c[2], &c[3]);
    if (nRead >= 3) {
        freeText(&material->textureFile);
        freeText(&material->unit);
        material->red = c[0];
        material->green = c[1];
        material->blue = c[2];
        material->alpha = nRead >= 4 ? c[3] : 1.0f;
        material->texU = material->texV = 0.0f;
        return;
    }
    for (const ColourName &colour : colourNames) {
        if (strcmp(text, colour.name) == 0) {
            freeText(&material->textureFile);
            freeText(&material->unit);
            material->red = colour.r;
            material->green = colour.g;
            material->blue = colour.b;
            material->alpha = 1.0f;
            material->texU = material->texV = 0.0f;
            return;
        }
    }
    // Copied before the old name is freed, because text may be that very string. The colour of -1
    // set below marks a material without one.
    char *file = roadStrDup(text);
    free(material->textureFile);
    material->textureFile = file;
    char *unit = roadStrDup("m");
    free(material->unit);
    material->unit = unit;
    material->red = material->green = material->blue = -1.0f;
    material->alpha = 1.0f;
    material->texU = static_cast<float>(texU);
    material->texV = static_cast<float>(texV);
}

// heights holds nu separately allocated rows, so they go before the row table. Clearing the
// caller's pointer makes a repeated call harmless.
void roadDeleteMData(tRoadMeshGrid **grid)
{
    if (!grid || !*grid)
        return;
    tRoadMeshGrid *g = *grid;
    if (g->heights) {
        for (int i = 0; i < g->nu; ++i)
            free(g->heights[i]);
        free(g->heights);
    }
    free(g->uPos);
    free(g->vPos);
    free(g->uStep);
    free(g->vStep);
    free(g);
    *grid = nullptr;
}

void roadDeleteArea(tRoad *road)
{
    if (!road)
        return;
    for (int i = 0; i < road->nAreas && road->areas; ++i) {
        if (!road->areas[i])
            continue;
        free(road->areas[i]->points);
        free(road->areas[i]);
    }
    free(road->areas);
    road->areas = nullptr;
    road->nAreas = 0;
    // The capacity must fall with the pointer: roadMemCheckAndRealloc would take a stale one as
    // room enough and hand back the null block.
    road->areaCapacity = 0;
}

static void deleteExtFData(tRoadExtFData **data)
{
    if (!*data)
        return;
    free((*data)->items);
    free(*data);
    *data = nullptr;
}

// Only the caller's pointer is cleared; other pointers to the same record keep the old address.
void roadDeleteExtFile(tRoad *, tRoadExtFile **file)
{
    if (!file || !*file)
        return;
    tRoadExtFile *f = *file;
    free(f->fileName);
    free(f->points);
    free(f->s);
    deleteExtFData(&f->elev);
    deleteExtFData(&f->slope);
    deleteExtFData(&f->camber);
    deleteExtFData(&f->widthL);
    deleteExtFData(&f->widthR);
    roadDeleteMData(&f->mesh);
    free(f);
    *file = nullptr;
}

// The array carries no count and must end with a null pointer.
static void freeNameArray(char **names)
{
    if (!names)
        return;
    for (int i = 0; names[i]; ++i)
        free(names[i]);
    free(names);
}

void RoadDeleteMappingLists(tRoad *road)
{
    if (!road)
        return;
    for (int i = 0; i < road->nMappingLists && road->mappingLists; ++i) {
        tRoadMappingList *list = road->mappingLists[i];
        if (!list)
            continue;
        freeNameArray(list->oldNames);
        freeNameArray(list->newNames);
        free(list);
    }
    free(road->mappingLists);
    road->mappingLists = nullptr;
    road->nMappingLists = 0;
}

void roadDeleteTrfSignTypeTable(tRoad *road)
{
    if (!road)
        return;
    // bucket refers to the table's own head pointer, so each step moves the head on and the
    // emptied bucket ends as null. next has to be read before its record is freed.
    for (tRoadTrfSignType *&bucket : road->trfSignTypes) {
        while (bucket) {
            tRoadTrfSignType *next = bucket->next;
            free(bucket->name);
            free(bucket);
            bucket = next;
        }
    }
}

// Seconds of the wall clock, with microsecond steps. A change of the system clock shows in
// differences between two calls.
double RoadGetSysTime(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

} // extern "C"
