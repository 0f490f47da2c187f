// DVA.cpp — direct variable access: outside requests to overwrite quantities become jobs in a fixed
// table, applied at the quantity's write point of the cycle (absolute, additive, scaling or both,
// optionally ramped in), by the owning module for private quantities, or once by a poke.
#include "DataDict.h"

#include "Log.h"
#include "Zaf.h"

#include <climits>
#include <cstring>
#include <string>

tDVAJob DVAJobs[DVA_MAXJOBS];
int nDVAJobs = 0;

namespace {

unsigned CycleNo = 0;
unsigned CycleNoHi = 1; // starts at 1: the zeroed stamp of a fresh entry never equals "now"

// The clients that hold writes, with their number of jobs: a write belongs to no connection and
// outlives it, so a client that leaves with writes held is said in the log. Client ids are never
// reused; the server holds at most 16 clients at once, and one that left is forgotten within a
// cycle, so a table a few times that size is never full (a client beyond it goes unwarned).
struct Holder {
    int client;
    int jobs;
};
constexpr int kMaxHolders = 64;
Holder Holders[kMaxHolders];
int nHolders = 0;

void holdFor(int client, int delta)
{
    if (client <= 0)
        return;
    for (int h = 0; h < nHolders; ++h) {
        if (Holders[h].client != client)
            continue;
        Holders[h].jobs += delta;
        if (Holders[h].jobs <= 0)
            Holders[h] = Holders[--nHolders];
        return;
    }
    if (delta > 0 && nHolders < kMaxHolders)
        Holders[nHolders++] = Holder{client, delta};
}

// The job's client becomes `client`: the holders count its jobs.
void setClient(tDVAJob &job, int client)
{
    if (job.Client == client)
        return;
    holdFor(job.Client, -1);
    job.Client = client > 0 ? client : 0;
    holdFor(job.Client, 1);
}

void deleteJob(int i)
{
    tDVAJob &job = DVAJobs[i];
    setClient(job, 0);
    if (job.Entry && job.Entry->DVAJob == &job)
        job.Entry->DVAJob = nullptr;
    const int last = nDVAJobs - 1;
    if (i != last) {
        job = DVAJobs[last];
        if (job.Entry)
            job.Entry->DVAJob = &job;
    }
    DVAJobs[last] = tDVAJob{};
    nDVAJobs = last;
}

int indexOf(const tDVAJob *job)
{
    return int(job - DVAJobs);
}

// Applies one job to its entry; x is the quantity's current value. Returns the value written.
double applyJob(tDVAJob &job, double x)
{
    double v;
    if (job.Mode == 0) {
        v = job.Offset;
    } else {
        if (job.First) {
            job.StartValue = x;
            job.First = 0;
        }
        double h = 0;
        if (job.RampLeft > 0) {
            --job.RampLeft;
            h = double(job.RampLeft) / double(job.RampCycles);
        }
        v = (x * job.Factor + job.Offset) * (1 - h) + h * (job.StartValue * job.StartFactor + job.StartOffset);
    }
    tDDictEntry *e = job.Entry;
    if (e->DVAPlace == DVA_Private) {
        e->PrivWriteValue = v;
        e->PrivWriteCycle = CycleNo;
        e->PrivWriteCycleHi = CycleNoHi;
    }
    e->SetFunc(e->Var, v);
    return v;
}

// Applies the job in slot i and counts it down; true when the slot now holds another job.
bool applyAndCount(int i, double x, double *written = nullptr)
{
    tDVAJob &job = DVAJobs[i];
    const double v = applyJob(job, x);
    if (written)
        *written = v;
    // A negative count counts on but never reaches 0 (it stops at the lowest int): so the count -42
    // of an absolute job marks it only until its first application.
    if (job.Count > 0 && --job.Count == 0) {
        deleteJob(i);
        return true;
    }
    if (job.Count < 0 && job.Count > INT_MIN)
        --job.Count;
    return false;
}

tDVAJob *slotFor(tDDictEntry *e)
{
    if (e->DVAJob)
        return e->DVAJob;
    if (nDVAJobs >= DVA_MAXJOBS) {
        Log("DVA: Maximum number (%d) of DVA requests exceeded, '%s' ignored\n", DVA_MAXJOBS, e->Name);
        return nullptr;
    }
    tDVAJob *job = &DVAJobs[nDVAJobs++];
    *job = tDVAJob{};
    return job;
}

} // namespace

extern "C" {

int DVA_DeclQuants(void)
{
    return 0;
}

void DVA_SetTime(unsigned cycleNo, double time)
{
    (void)time;
    if (cycleNo < CycleNo)
        ++CycleNoHi;
    CycleNo = cycleNo;
}

int DVA_QuantDelete(const char *name)
{
    if (name && std::strcmp(name, "*") == 0) {
        while (nDVAJobs > 0)
            deleteJob(nDVAJobs - 1);
        return 0;
    }
    tDDictEntry *e = DDictGetEntry(name);
    if (!e || !e->DVAJob)
        return -1;
    deleteJob(indexOf(e->DVAJob));
    return 0;
}

int DVA_WriteRequest(const char *name, int mode, int count, int rampCycles, double factor, double offset)
{
    return DVA_WriteRequestFrom(name, mode, count, rampCycles, factor, offset, 0);
}

int DVA_WriteRequestFrom(const char *name, int mode, int count, int rampCycles, double factor, double offset,
                         int client)
{
    if (count == 0) {
        DVA_QuantDelete(name);
        return 0;
    }
    tDDictEntry *e = DDictGetEntry(name);
    if (!e) {
        Log("DVA write: Unknown quantity '%s'\n", name ? name : "");
        return -1;
    }
    if (e->DVAPlace <= 0) {
        Log("DVA write: Read-only quantity '%s'\n", e->Name);
        return -1;
    }
    switch (mode) {
    case 0:
    case 4: factor = 0; break;
    case 1:
    case 5: factor = 1; break;
    case 2:
    case 6: offset = 0; break;
    case 3:
    case 7: break;
    default:
        factor = 0;
        offset = 0;
        break;
    }
    // A ramp given with an unramped mode still blends in (user code may ask for one); an
    // absolute job alone never ramps.
    if (rampCycles < 0)
        rampCycles = 0;

    tDVAJob *job = slotFor(e);
    if (!job)
        return 0;
    const tDVAJob old = *job;
    const bool hadJob = e->DVAJob == job;
    double startValue = 0, startFactor = 1, startOffset = 0;
    int first = 1;
    if (hadJob && old.Mode == 0 && mode == 4 && old.Count == -42) {
        // Ramp from the value the preceding absolute item holds.
        startValue = old.Offset;
        first = 0;
    } else if (hadJob && old.Mode != 0) {
        // Continue from where the running job stands.
        const double w = old.RampLeft > 0 ? double(old.RampLeft - 1) / double(old.RampCycles) : 0.0;
        startFactor = w * old.StartFactor + (1 - w) * old.Factor;
        startOffset = (1 - w) * old.Offset + w * old.StartOffset;
        startValue = old.StartValue;
        first = 0;
    }
    job->Mode = mode;
    job->Entry = e;
    job->Factor = factor;
    job->Offset = offset;
    job->Count = count;
    job->RampCycles = rampCycles;
    job->RampLeft = rampCycles;
    job->StartValue = startValue;
    job->StartFactor = startFactor;
    job->StartOffset = startOffset;
    job->First = first;
    job->Poke = 0;
    setClient(*job, client);
    e->DVAJob = job;
    return 0;
}

void DVA_HandleWriteAccess(int point)
{
    for (int i = 0; i < nDVAJobs;) {
        tDDictEntry *e = DVAJobs[i].Entry;
        if (e->DVAPlace != point) {
            ++i;
            continue;
        }
        const double x = DVAJobs[i].Mode == 0 ? 0.0 : e->GetFunc(e->Var);
        if (!applyAndCount(i, x))
            ++i; // a deleted job's slot now holds the last job: visit it again
    }
}

double DVA_HandlePrivateWrite(tDDictEntry *entry, double value)
{
    if (!entry)
        return value;
    if (entry->PrivWriteCycle == CycleNo && entry->PrivWriteCycleHi == CycleNoHi) {
        entry->SetFunc(entry->Var, entry->PrivWriteValue);
        return entry->PrivWriteValue;
    }
    entry->SetFunc(entry->Var, value);
    if (!entry->DVAJob)
        return value;
    double written = value;
    applyAndCount(indexOf(entry->DVAJob), value, &written);
    return written;
}

double DVA_PokeSL(tDDictEntry *entry, double value)
{
    if (!entry || entry->DVAPlace <= 0)
        return 0;
    if (entry->DVAJob && !entry->DVAJob->Poke)
        return entry->SetFunc(entry->Var, value);
    tDVAJob *job = entry->DVAJob;
    if (!job) {
        if (nDVAJobs >= DVA_MAXJOBS) {
            Log("DVA: Maximum number (%d) of DVA requests exceeded, '%s' ignored\n", DVA_MAXJOBS, entry->Name);
            return entry->SetFunc(entry->Var, value);
        }
        job = &DVAJobs[nDVAJobs++];
    }
    *job = tDVAJob{};
    job->Mode = 0;
    job->Entry = entry;
    job->Offset = value;
    job->Count = 1;
    job->Factor = 0;
    job->StartFactor = 1;
    job->First = 1;
    job->Poke = 1;
    entry->DVAJob = job;
    return entry->SetFunc(entry->Var, value);
}

void DVA_Poke(tDDictEntry *entry, double value)
{
    (void)DVA_PokeSL(entry, value);
}

int DVA_CheckClients(void)
{
    int warned = 0;
    for (int h = 0; h < nHolders;) {
        const int client = Holders[h].client;
        if (ZafsClientStatus(client) >= 0) {
            ++h;
            continue;
        }
        // Its jobs stay, as anybody's; they are nobody's from now on.
        constexpr int kNamed = 8;
        std::string list;
        int n = 0;
        for (int i = 0; i < nDVAJobs; ++i) {
            tDVAJob &job = DVAJobs[i];
            if (job.Client != client)
                continue;
            if (n < kNamed) {
                list += n > 0 ? ", " : "";
                list += job.Entry != nullptr ? job.Entry->Name : "?";
                list += job.Count < 0 ? " (until released)" : " (" + std::to_string(job.Count) + " more cycles)";
            }
            ++n;
            job.Client = 0;
        }
        if (n > kNamed)
            list += " and " + std::to_string(n - kNamed) + " more";
        Holders[h] = Holders[--nHolders]; // the holder in its place is looked at next
        LogWarnF(EC_General,
                 "Zaf client %d left with %d write%s it made still held: %s. A write stays until a write of "
                 "count 0 releases it or its count ends, also into the next test runs",
                 client, n, n == 1 ? "" : "s", list.c_str());
        ++warned;
    }
    return warned;
}

} // extern "C"
