// FMUOSMP.cpp — the program side of OSI sensor-model packaging: the named producers of serialised
// messages that FMUs read (inputs) and consumers of the ones they write (outputs), and the
// connection of an FMU's numbered buffers to them. The per-step hand-over is the FMI 2.0 slave's.
#include "FMUPriv.h"

#include "Log.h"

#include <cstring>
#include <memory>

namespace {

// Owned here; the FMUs' connections point at them.
std::vector<std::unique_ptr<tFMU_OSMPInput>> osmp_input;
// The unique_ptr keeps each record at a fixed address while the vectors grow, so the raw pointers
// that FMU_Connect_OSMP stores stay valid until FMU_Cleanup_OSMP clears both lists.
std::vector<std::unique_ptr<tFMU_OSMPOutput>> osmp_output;

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

bool inputNamed(const char *id)
{
    for (const auto &in : osmp_input)
        if (in->identifier == id)
            return true;
    return false;
}

bool outputNamed(const char *id)
{
    for (const auto &out : osmp_output)
        if (out->identifier == id)
            return true;
    return false;
}

// The buffer number is the vector index itself, so slot 0 stays null for numbers that start at 1.
// Connecting number 3 in an empty list grows it to four entries with 0 to 2 null, which is why
// users of the lists must skip null entries. A second connection to the same number replaces the
// first.
template <class T> void connectAt(std::vector<T *> &slots, int index, T *record)
{
    if (slots.size() < (size_t)index + 1)
        slots.resize((size_t)index + 1, nullptr);
    slots[(size_t)index] = record;
}

} // namespace

extern "C" {

// Names must be unique across inputs and outputs together, because FMU_Connect_OSMP finds a record
// by name alone. A refused registration returns -1 and leaves the lists unchanged.
int FMU_Register_OSMP_Input(tOSMPCreateFunc create, tOSMPReleaseFunc release, const char *identifier)
{
    if (create == nullptr) {
        LogErrF(EC_Init, "Argument 'CreateProtobuf' of function FMU_Register_OSMP_Input must not be NULL.");
        return -1;
    }
    if (release == nullptr) {
        LogErrF(EC_Init, "Argument 'ReleaseProtobuf' of function FMU_Register_OSMP_Input must not be NULL.");
        return -1;
    }
    const char *id = orEmpty(identifier);
    for (const auto &in : osmp_input) {
        if (in->identifier == id) {
            LogErrF(EC_Init, "An OSMP input with identifier '%s' has already been registered.", id);
            return -1;
        }
        // One create function may serve several names, but only with the same release function, so
        // its buffers are freed in one way.
        if (in->create == create && in->release != release) {
            LogErrF(EC_Init,
                    "CreateProtobuf of '%s' has already been registered with a different ReleaseProtobuf "
                    "function.",
                    id);
            return -1;
        }
    }
    if (outputNamed(id)) {
        LogErrF(EC_Init, "An OSMP output with identifier '%s' has already been registered.", id);
        return -1;
    }
    // The cycle starts at -1, which no simulation cycle counted from 0 equals, so the first
    // fmuSlave_OSMPRefresh creates a buffer.
    osmp_input.push_back(std::make_unique<tFMU_OSMPInput>(tFMU_OSMPInput{create, release, nullptr, {0, 0}, 0, -1, id}));
    return 0;
}

int FMU_Register_OSMP_Output(tOSMPReceiveFunc receive, const char *identifier)
{
    const char *id = orEmpty(identifier);
    if (receive == nullptr) {
        LogErrF(EC_Init, "Argument 'ReceiveProtobuf' of function FMU_Register_OSMP_Output must not be NULL.");
        return -1;
    }
    if (inputNamed(id)) {
        LogErrF(EC_Init, "An OSMP input with identifier '%s' has already been registered.", id);
        return -1;
    }
    if (outputNamed(id)) {
        LogErrF(EC_Init, "An OSMP output with identifier '%s' has already been registered.", id);
        return -1;
    }
    osmp_output.push_back(std::make_unique<tFMU_OSMPOutput>(tFMU_OSMPOutput{receive, {0, 0}, 0, id}));
    return 0;
}

int FMU_Connect_OSMP(tFMU_OSMP **connections, const char *identifier, int index)
{
    if (connections == nullptr) {
        LogErrF(EC_Init, "Argument osmp must not be NULL.");
        return -1;
    }
    if (index < 1 || index > FMU_MaxOSMPIndex) {
        LogErrF(EC_Init, "OSMP buffer number %d of '%s' outside 1..%d", index, orEmpty(identifier),
                (int)FMU_MaxOSMPIndex);
        return -1;
    }
    // This happens before the name is looked up, so an unknown identifier returns -1 but still
    // leaves an empty connection record with the caller.
    if (*connections == nullptr)
        *connections = new tFMU_OSMP;
    const char *id = orEmpty(identifier);
    for (const auto &in : osmp_input)
        if (in->identifier == id) {
            connectAt((*connections)->inputs, index, in.get());
            in->connections++;
            return 0;
        }
    for (const auto &out : osmp_output)
        if (out->identifier == id) {
            connectAt((*connections)->outputs, index, out.get());
            return 0;
        }
    LogErrF(EC_Init, "No OSMP input or output with identifier '%s' registered.", id);
    return -1;
}

} // extern "C"

long fmuOSMP_BufferIndex(const std::string &n)
{
    const size_t open = n.find('['), close = n.find(']');
    // Text after the number is ignored because strtol stops at the first non-digit: "a[3].size"
    // gives 3. A "]" found ahead of the "[" counts as no brackets and gives 1.
    const long i = open != std::string::npos && close != std::string::npos && close > open
                       ? strtol(n.c_str() + open + 1, nullptr, 10)
                       : 1;
    return i < 1 || i > FMU_MaxOSMPIndex ? 1L : i;
}

int fmuOSMP_BufferPart(const std::string &n)
{
    static const char *const tails[] = {".base.lo", ".base.hi", ".size"};
    for (int k = 0; k < 3; k++) {
        const size_t t = strlen(tails[k]);
        // The length is checked first, since size() - t would wrap around for a name shorter than
        // the tail.
        if (n.size() >= t && n.compare(n.size() - t, t, tails[k]) == 0)
            return k;
    }
    return -1;
}

extern "C" {

int FMU_OSMP_InputConnected(const char *identifier)
{
    const char *id = orEmpty(identifier);
    for (const auto &in : osmp_input)
        if (in->identifier == id)
            return in->connections > 0 ? 1 : 0;
    return 0;
}

// Starting is the same as cleaning up, so registrations made before this call are lost.
void FMU_Init_OSMP(void)
{
    FMU_Cleanup_OSMP();
}

// Connections still pointing at the records dangle after this, so no slave may refresh or receive
// through them any more. Buffers are released first, as clearing destroys the records that hold
// their addresses and release functions.
void FMU_Cleanup_OSMP(void)
{
    for (const auto &in : osmp_input)
        if (in->buffer != nullptr)
            in->release(in->buffer);
    osmp_input.clear();
    osmp_output.clear();
}

} // extern "C"
