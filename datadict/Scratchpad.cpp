// Scratchpad.cpp — note types and their bounded note stores, the note text (which is also the
// message sent to the Zaf clients), and the reading side used by result storage. Producers may
// run on several threads: the type list and each type's note count have their own mutex.
#include "Scratchpad.h"
#include "InfoUtils.h"
#include "Log.h"
#include "VQThread.h"
#include "Zaf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int _ScratchpadDebug = 0;

namespace {

// Names are stored and compared up to this length, so two type names that agree in their first 63
// characters mean the same type.
constexpr int NameMax = 63;
constexpr int FormatMax = 15;
constexpr int MaxFields = 16;
constexpr int FieldNameMax = 15;
constexpr int TextSize = 512;
// With 510 characters, the line feed at index 510 and the NUL at index 511 exactly fill the
// 512-byte Text.
constexpr int TextMax = 510; // characters of a note text before its final line feed

} // namespace

// One note, from start to finish. Text is both the message to send and the storage of the fields;
// the pointers lead into this same object, so a note must stay at its address. A copy would still
// point into the original.
struct tSPadNote {
    tSPadType *Type = nullptr;
    int Finished = 0;
    int Length = 0; // characters in Text, -1 after an overflow
    int nFields = 0;
    int DropWarned = 0;
    // One element more than MaxFields, so that the list can end with a null pointer even when
    // every field is used.
    char *FieldStart[MaxFields + 1] = {};
    char *NameStart = nullptr;
    char *StampStart = nullptr;
    char Text[TextSize] = {};
};

// A note type with its store. Name, flags, field names and capacity are fixed by the first start
// under that name; later starts ignore those arguments. Mutex guards the note count, the
// FullWarned mark and the number format.
struct tSPadType {
    char Name[NameMax + 1] = {};
    unsigned short Flags = 0;
    char NumFormat[FormatMax + 1] = "%g";
    int StoredIndex = 0;
    char FieldNames[MaxFields][FieldNameMax + 1] = {};
    const char *FieldList[MaxFields + 1] = {};
    int nFieldNames = 0;
    int MaxNotes = 0;
    int FullWarned = 0;
    int nNotes = 0;
    // Sized once when the type is created and not resized afterwards, because callers hold
    // pointers to its elements.
    std::vector<tSPadNote> Notes;
    tVQThMutex Mutex;
};

namespace {

struct Scratchpad {
    bool initialized = false;
    tInfos *simParam = nullptr;
    int channel = 2;
    tSPadTimeDistFunc timeAndDist = nullptr;
    int maxTypes = 128;
    bool typesFullWarned = false;
    // Held by pointer, so that an insertion in the middle shifts only the pointers and a tSPadType
    // handed out keeps its address.
    std::vector<std::unique_ptr<tSPadType>> types; // sorted by name, byte order
    tVQThMutex listMutex;
};
Scratchpad pad;

struct ListLock : VQThLock {
    ListLock() : VQThLock(pad.listMutex) {}
};

int compareName(const char *a, const char *b)
{
    return std::strncmp(a, b, NameMax); // strncmp compares bytes as unsigned values
}

// Index of the type or of its insertion point; found tells which.
int findType(const char *name, bool *found)
{
    // Binary search for the lower bound; the caller holds the list lock. For "B" in {"A", "C"} it
    // ends with lo = 1, where an insertion keeps the order.
    int lo = 0, hi = (int)pad.types.size();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compareName(pad.types[(size_t)mid]->Name, name);
        if (c == 0) {
            *found = true;
            if (_ScratchpadDebug)
                Log("SPad: binsearch(%s): found=%d pos=%d\n", name, 1, mid);
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = false;
    if (_ScratchpadDebug)
        Log("SPad: binsearch(%s): found=%d pos=%d\n", name, 0, lo);
    return lo;
}

// The caller holds the list lock. Every type and note pointer handed out earlier is invalid after
// this.
void freeTypes()
{
    for (auto &t : pad.types)
        VQTh_MutexDestroy(&t->Mutex);
    pad.types.clear();
}

void sendTypeDefinition(const tSPadType *t)
{
    if (_ScratchpadDebug)
        Log("SPad: send_type_definition(%p)\n", (const void *)t);
    // The longest definition fits: 8 + 63 + 5 characters of head and 16 names of 15 characters
    // with their line feeds (256) make 332 of 512 bytes.
    char msg[TextSize];
    int len = std::snprintf(msg, sizeof msg, "asyndata%s\nDEF\n", t->Name);
    for (int i = 0; i < t->nFieldNames; i++) {
        int n = (int)std::strlen(t->FieldNames[i]);
        if (len + n + 1 > TextSize)
            break;
        std::memcpy(msg + len, t->FieldNames[i], (size_t)n);
        msg[len + n] = '\n';
        len += n + 1;
    }
    ZafsSendAppMsg(pad.channel, msg, len);
}

void setOverflow(tSPadNote *note)
{
    if (_ScratchpadDebug)
        Log("SPad: set_overflow(%p)\n", (void *)note);
    // The mark stays: writable() refuses all further fields, and SPad_FinishNote drops the note
    // instead of sending part of it.
    note->Length = -1;
}

bool writable(const tSPadNote *note)
{
    return note != nullptr && !note->Finished && note->Length >= 0;
}

// Appends one or more field lines; every line of the text is one field.
void addText(tSPadNote *note, const char *text, size_t n)
{
    if (!writable(note))
        return;
    // The line feed added at the end closes one field, and each one inside the text opens another:
    // "a\nb" counts as 2, an empty text as 1.
    int lines = 1;
    for (size_t i = 0; i < n; i++)
        lines += text[i] == '\n';
    // Both limits are tested before anything is written, so a refused text leaves the earlier
    // fields as they were.
    if ((size_t)note->Length + n > (size_t)TextMax || note->nFields + lines > MaxFields) {
        setOverflow(note);
        return;
    }
    char *at = note->Text + note->Length;
    std::memcpy(at, text, n);
    at[n] = '\n';
    note->Length += (int)n + 1;
    note->Text[note->Length] = '\0';
    note->FieldStart[note->nFields++] = at;
    // Only the n given characters are searched; the line feed added after them would otherwise
    // open a field that has no text.
    for (size_t i = 0; i < n; i++)
        if (at[i] == '\n')
            note->FieldStart[note->nFields++] = at + i + 1;
    note->FieldStart[note->nFields] = nullptr;
    if (_ScratchpadDebug)
        Log("SPad: update_fieldstarts(%p): nFields=%d\n", (void *)note, note->nFields);
}

// A floating number format with exactly one directive: flags, width, precision, one of eEfFgG.
bool isNumberFormat(const char *f)
{
    // The format is later passed to snprintf with a single double, so any other directive would
    // read an argument of the wrong type or none. "%8.3f" and "%g%%" pass; "%d", "%*f" and "%g %g"
    // are refused.
    int directives = 0;
    for (const char *p = f; *p; p++) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        p++;
        while (*p && std::strchr("-+ #0", *p))
            p++;
        for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; i++)
            p++;
        if (*p == '.') {
            p++;
            for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; i++)
                p++;
        }
        // The end of the string is tested on its own because strchr also finds the terminating NUL
        // and would accept a format such as "%5".
        if (*p == '\0' || std::strchr("eEfFgG", *p) == nullptr)
            return false;
        directives++;
    }
    return directives == 1;
}

// A copy of the number format of a note's type, taken under the type's mutex.
struct NumberFormat {
    char text[FormatMax + 1];
    explicit NumberFormat(tSPadNote *note)
    {
        // Another thread may change the format through SPadNote_SetFormat; with a copy, the lock
        // need not be held while values are formatted. The note must not be null.
        VQThLock lock(note->Type->Mutex);
        std::memcpy(text, note->Type->NumFormat, sizeof text);
    }
};

// Joins formatted pieces into one field; a piece that does not fit overflows the note.
template <typename T, typename F> void addVector(tSPadNote *note, const T *values, int count, F format)
{
    if (!writable(note))
        return;
    char field[TextSize];
    int len = 0;
    for (int i = 0; i < count; i++) {
        char piece[TextSize];
        int n = format(piece, sizeof piece, values[i]);
        // The term (i > 0) counts the blank before every piece but the first. A piece cut short by
        // its buffer reports its full length, at least 512, and so is refused here before the
        // copy.
        if (n < 0 || len + (i > 0) + n > TextMax) {
            setOverflow(note);
            return;
        }
        if (i > 0)
            field[len++] = ' ';
        std::memcpy(field + len, piece, (size_t)n);
        len += n;
    }
    // The values 1 and 2.5 under "%g" become the single field "1 2.5"; a count of 0 or less gives
    // an empty field.
    addText(note, field, (size_t)len);
}

} // namespace

extern "C" {

int SPad_Init(struct tInfos *simParam, int channel, tSPadTimeDistFunc timeAndDist)
{
    if (_ScratchpadDebug)
        Log("SPad: Init()\n");
    if (!pad.initialized) {
        VQTh_MutexInit(&pad.listMutex);
        pad.initialized = true;
    } else {
        // A repeated call drops all types and notes but keeps the list mutex, which must not be
        // initialized twice.
        SPad_Clear();
    }
    pad.simParam = simParam;
    pad.channel = channel;
    pad.timeAndDist = timeAndDist;
    // The variable only has to exist, its value is not read. An entry Scratchpad.MaxTypes in
    // simParam takes precedence over this default.
    int def = std::getenv("VQ_BIGAUDIT") != nullptr ? 10000 : 128;
    pad.maxTypes = def;
    if (simParam != nullptr)
        InfoGetIntDef(&pad.maxTypes, simParam, "Scratchpad.MaxTypes", def);
    // With a limit of 0 no type can be created, so every start of a note returns null.
    if (pad.maxTypes < 0)
        pad.maxTypes = 0;
    pad.typesFullWarned = false;
    pad.types.reserve((size_t)std::min(pad.maxTypes, 1024));
    return 0;
}

int SPad_Clear(void)
{
    if (_ScratchpadDebug)
        Log("SPad: Clear()\n");
    // Without initialization there is no list mutex to lock.
    if (!pad.initialized)
        return 0;
    ListLock lock;
    freeTypes();
    return 0;
}

void SPad_Cleanup(void)
{
    if (_ScratchpadDebug)
        Log("SPad: Cleanup()\n");
    if (!pad.initialized)
        return;
    // This takes and releases the list lock, so it has to come before the mutex is destroyed.
    SPad_Clear();
    pad.types.shrink_to_fit();
    VQTh_MutexDestroy(&pad.listMutex);
    pad.initialized = false;
    pad.simParam = nullptr;
}

tSPadNote *SPad_StartNote2(const char *typeName, int maxNotes, int flags, const char *const *fieldNames, double time,
                           double dist)
{
    if (_ScratchpadDebug)
        Log("SPad: StartNote(%s)\n", typeName ? typeName : "");
    if (!pad.initialized || typeName == nullptr)
        return nullptr;
    tSPadType *t;
    bool created = false;
    {
        // Lookup and insertion happen under one lock; otherwise two threads starting the same new
        // type could both insert it.
        ListLock lock;
        bool found;
        int at = findType(typeName, &found);
        if (found) {
            t = pad.types[(size_t)at].get();
        } else {
            if ((int)pad.types.size() >= pad.maxTypes) {
                if (!pad.typesFullWarned) {
                    pad.typesFullWarned = true;
                    LogWarnF(EC_General, "SPad_StartNote(%s): Max. number of note types exceeded!", typeName);
                }
                return nullptr;
            }
            if (_ScratchpadDebug)
                Log("SPad: allocate_type(%s)\n", typeName);
            auto nt = std::make_unique<tSPadType>();
            t = nt.get();
            std::snprintf(t->Name, sizeof t->Name, "%s", typeName);
            t->Flags = (unsigned short)(flags & 0xFFFF);
            // The list ends with a null pointer; names after the sixteenth are ignored and longer
            // ones are cut to 15 characters.
            for (int i = 0; fieldNames != nullptr && fieldNames[i] != nullptr && i < MaxFields; i++) {
                std::snprintf(t->FieldNames[i], sizeof t->FieldNames[i], "%s", fieldNames[i]);
                t->FieldList[i] = t->FieldNames[i];
                t->nFieldNames = i + 1;
            }
            // A capacity of 0 or less still creates the type, but each start of a note then fails
            // as full.
            t->MaxNotes = maxNotes > 0 ? maxNotes : 0;
            t->Notes.resize((size_t)t->MaxNotes);
            VQTh_MutexInit(&t->Mutex);
            // Inserted only when its fields and mutex are ready, since other threads can find it
            // as soon as the list lock is released.
            pad.types.insert(pad.types.begin() + at, std::move(nt));
            created = true;
            if (_ScratchpadDebug) {
                Log("SPad: allocate_type(%s) = %p\n", typeName, (void *)t);
                Log("SPad: init_type(%p):\n", (void *)t);
            }
        }
    }
    // Sent after the list lock is released, by the call that created the type. Types whose name
    // begins with "QuantAudit-" get no definition message.
    if (created && std::strncmp(t->Name, "QuantAudit-", 11) != 0)
        sendTypeDefinition(t);

    tSPadNote *note = nullptr;
    int index = -1;
    bool warn = false;
    {
        // The lock covers only the taking of a slot. Each slot goes to one caller, who then fills
        // it without the lock; slots are not given back, even by a dropped note.
        VQThLock lock(t->Mutex);
        if (t->nNotes >= t->MaxNotes) {
            warn = !t->FullWarned;
            t->FullWarned = 1;
        } else {
            index = t->nNotes;
            note = &t->Notes[(size_t)t->nNotes++];
        }
    }
    if (note == nullptr) {
        if (warn)
            LogWarnF(EC_General, "SPad_StartNote(%s): Max. number of notes exceeded!", t->Name);
        return nullptr;
    }
    if (_ScratchpadDebug)
        Log("SPad: allocate_note(%p) = %p\n", (void *)t, (void *)note);

    *note = tSPadNote{};
    note->Type = t;
    // Skips the 8 characters of "asyndata".
    note->NameStart = note->Text + 8;
    int n = std::snprintf(note->Text, sizeof note->Text, "asyndata%s\n", t->Name);
    note->StampStart = note->Text + n;
    // The stamp line holds time, distance and the note's index within its type, such as "1.500000
    // 20.000000 0". It is not counted as a field.
    int m = std::snprintf(note->StampStart, sizeof note->Text - (size_t)n, "%f %f %u\n", time, dist, (unsigned)index);
    note->Length = n + m;
    // Very large numbers take hundreds of characters under %f. The caller still gets a note, but
    // one marked as overflowed, which SPad_FinishNote will drop.
    if (m < 0 || note->Length > TextMax) {
        note->Text[n] = '\0';
        setOverflow(note);
    }
    return note;
}

tSPadNote *SPad_StartNote(const char *typeName, int maxNotes, int flags, const char *const *fieldNames)
{
    // Both stay 0 when SPad_Init was given no function for them.
    double time = 0, dist = 0;
    if (pad.timeAndDist != nullptr)
        pad.timeAndDist(&time, &dist);
    return SPad_StartNote2(typeName, maxNotes, flags, fieldNames, time, dist);
}

void SPadNote_AddStr(tSPadNote *note, const char *text)
{
    // A null text still takes up a field, so the following fields keep their positions.
    if (text == nullptr)
        text = "";
    addText(note, text, std::strlen(text));
}

void SPadNote_AddStrF(tSPadNote *note, const char *format, ...)
{
    if (!writable(note) || format == nullptr)
        return;
    char buf[TextSize];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // vsnprintf returns the full length wanted; a result that was cut overflows the note rather
    // than storing part of a text.
    if (n < 0 || n >= (int)sizeof buf) {
        setOverflow(note);
        return;
    }
    addText(note, buf, (size_t)n);
}

void SPadNote_AddInt(tSPadNote *note, int value)
{
    // The longest value, "-2147483648", needs 12 bytes with its NUL.
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d", value);
    addText(note, buf, (size_t)n);
}

void SPadNote_AddDbl(tSPadNote *note, double value)
{
    if (!writable(note))
        return;
    char buf[TextSize];
    NumberFormat fmt(note);
    int n = std::snprintf(buf, sizeof buf, fmt.text, value);
    if (n < 0 || n >= (int)sizeof buf) {
        setOverflow(note);
        return;
    }
    addText(note, buf, (size_t)n);
}

void SPadNote_AddIntVec(tSPadNote *note, const int *values, int count)
{
    addVector(note, values, count, [](char *b, size_t n, int v) { return std::snprintf(b, n, "%d", v); });
}

void SPadNote_AddFltVec(tSPadNote *note, const float *values, int count)
{
    // Tested here as well as in addVector, because NumberFormat reads the note's type.
    if (!writable(note))
        return;
    NumberFormat fmt(note);
    addVector(note, values, count,
              [&fmt](char *b, size_t n, float v) { return std::snprintf(b, n, fmt.text, (double)v); });
}

void SPadNote_AddDblVec(tSPadNote *note, const double *values, int count)
{
    if (!writable(note))
        return;
    NumberFormat fmt(note);
    addVector(note, values, count, [&fmt](char *b, size_t n, double v) { return std::snprintf(b, n, fmt.text, v); });
}

void SPadNote_SetFormat(tSPadNote *note, const char *format)
{
    if (note == nullptr)
        return;
    // The format belongs to the type: it applies to values added later to any of its notes, while
    // text already written stays. Null restores "%g", and a refused format leaves the current one.
    tSPadType *t = note->Type;
    if (format != nullptr && (std::strlen(format) > FormatMax || !isNumberFormat(format))) {
        LogWarnF(EC_General, "SPad: number format '%.40s' of '%s' refused", format, t->Name);
        return;
    }
    VQThLock lock(t->Mutex);
    std::snprintf(t->NumFormat, sizeof t->NumFormat, "%s", format != nullptr ? format : "%g");
}

int SPad_FinishNote(tSPadNote *note)
{
    if (note == nullptr)
        return 0;
    if (_ScratchpadDebug)
        Log("SPad: FinishNote(%p)\n", (void *)note);
    if (note->Finished)
        return -1;
    tSPadType *t = note->Type;
    if (note->Length >= 0 && note->nFields < t->nFieldNames) {
        if (_ScratchpadDebug)
            Log("SPad: add_missing_fields(%p): add %d fields\n", (void *)note, t->nFieldNames - note->nFields);
        // A type with 5 field names and a note with 3 fields gets 2 empty ones. Length is tested
        // again each time because even an empty field needs room for its line feed.
        while (note->Length >= 0 && note->nFields < t->nFieldNames)
            addText(note, "", 0);
    }
    if (note->Length < 0) {
        // The text has no valid length: the note is dropped (it still counts as taken).
        if (!note->DropWarned)
            LogWarnF(EC_General, "SPad_FinishNote(%s): note text overflow, note dropped", t->Name);
        // A dropped note is not marked finished, so a repeated call comes here again and must not
        // repeat the warning.
        note->DropWarned = 1;
        return -1;
    }
    // Must come before the line feeds are replaced, as the receivers get the text with one field
    // per line.
    ZafsSendAppMsg(pad.channel, note->Text, note->Length);
    // Turns the text into separate C strings in place, so FieldStart, NameStart and StampStart can
    // be read directly without copies.
    for (int i = 0; i < note->Length; i++)
        if (note->Text[i] == '\n')
            note->Text[i] = '\0';
    // From here on the note accepts no more fields and the reading functions below return its
    // contents.
    note->Finished = 1;
    if (_ScratchpadDebug)
        for (int i = 0; i < note->nFields; i++)
            Log("SPad: Field #%02d/%s = '%s'\n", i, i < t->nFieldNames ? t->FieldNames[i] : "", note->FieldStart[i]);
    return 0;
}

int SPad_GetTypeCount(void)
{
    return (int)pad.types.size();
}

tSPadType *SPad_GetType(int index)
{
    if (!pad.initialized)
        return nullptr;
    ListLock lock;
    // The index is a position in name order: when "A" is added to {"B", "C"}, "B" moves from 0 to
    // 1. The pointer itself holds until the types are cleared.
    return index >= 0 && index < (int)pad.types.size() ? pad.types[(size_t)index].get() : nullptr;
}

tSPadType *SPad_LookupType(const char *name)
{
    if (!pad.initialized || name == nullptr)
        return nullptr;
    ListLock lock;
    bool found;
    int at = findType(name, &found);
    return found ? pad.types[(size_t)at].get() : nullptr;
}

const char *SPadType_GetName(const tSPadType *type)
{
    return type ? type->Name : nullptr;
}
int SPadType_GetFlags(const tSPadType *type)
{
    return type ? type->Flags : 0;
}
int SPadType_GetStoredIndex(const tSPadType *type)
{
    return type ? type->StoredIndex : 0;
}
int SPadType_GetFieldCount(const tSPadType *type)
{
    return type ? type->nFieldNames : 0;
}

void SPadType_SetStoredIndex(tSPadType *type, int index)
{
    // The number is only kept for the caller; nothing in the note handling depends on it.
    if (type != nullptr)
        type->StoredIndex = index;
}

int SPadType_GetNoteCount(const tSPadType *type)
{
    if (type == nullptr)
        return 0;
    VQThLock lock(const_cast<tVQThMutex &>(type->Mutex));
    // Counts slots taken, including notes still being filled and dropped ones.
    return type->nNotes;
}

const char *SPadType_GetField(const tSPadType *type, int index)
{
    if (type == nullptr)
        return nullptr;
    if (index == SPad_TimestampIndex)
        return "Timestamp";
    return index >= 0 && index < type->nFieldNames ? type->FieldNames[index] : nullptr;
}

const char *const *SPadType_GetFields(const tSPadType *type, int *count)
{
    if (type == nullptr)
        return nullptr;
    if (count != nullptr)
        *count = type->nFieldNames;
    return type->FieldList;
}

int SPadType_LookupField(const tSPadType *type, const char *name)
{
    if (type == nullptr || name == nullptr)
        return -1;
    // Compares with the stored names, which were cut to 15 characters, so a longer name is not
    // found.
    for (int i = 0; i < type->nFieldNames; i++)
        if (std::strcmp(type->FieldNames[i], name) == 0)
            return i;
    return -1;
}

tSPadNote *SPadType_GetNote(tSPadType *type, int index)
{
    if (type == nullptr || index < 0 || index >= SPadType_GetNoteCount(type))
        return nullptr;
    tSPadNote *note = &type->Notes[(size_t)index];
    // Null for an index below the note count means an unfinished or dropped note, not the end; a
    // reader has to go on to the count.
    return note->Finished ? note : nullptr;
}

tSPadType *SPadNote_GetType(const tSPadNote *note)
{
    return note ? note->Type : nullptr;
}

const char *SPadNote_GetField(const tSPadNote *note, int index)
{
    if (note == nullptr || !note->Finished)
        return nullptr;
    if (index == SPad_TimestampIndex)
        return note->StampStart;
    // Bounded by the fields in the note, so those beyond the type's named fields can be read too.
    return index >= 0 && index < note->nFields ? note->FieldStart[index] : nullptr;
}

const char *const *SPadNote_GetFields(const tSPadNote *note, int *count)
{
    if (note == nullptr || !note->Finished)
        return nullptr;
    // The count is that of the type's field names; the note has at least as many fields, since
    // SPad_FinishNote fills it up, and the list itself ends with a null pointer.
    if (count != nullptr)
        *count = note->Type->nFieldNames;
    return note->FieldStart;
}

struct tInfos *SPad_GetSimParam(void)
{
    // The handle given to SPad_Init, not a copy; null after SPad_Cleanup.
    return pad.simParam;
}

} // extern "C"
