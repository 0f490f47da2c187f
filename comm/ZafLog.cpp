// ZafLog.cpp — the library's one log callback and debug mask, its fatal-error report, and small
// utilities: hex dumps, process/user/host names and UTF-8 to Latin-9 conversion.
#include "ZafLib.h"

#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// The ident is kept in the program after a marker so that a reader of the executable finds it.
extern "C" {
// The used attribute keeps the compiler from dropping a constant that no code refers to.
__attribute__((used)) const char zafLibIdent[] = "(@@)" ZAF_LIB_IDENT;
}

namespace {
// One keyword of the ZAFDEBUG text and the bit it stands for in the debug mask.
struct Category {
    const char *name;
    uint32_t bit;
};
// ServerList and ClientList share the bit 0x20, so naming either one switches on both.
const Category categories[] = {{"General", 0x1},    {"Traffic", 0x2},       {"Connect", 0x4},     {"Init", 0x8},
                               {"Shutdown", 0x10},  {"ServerList", 0x20},   {"ClientList", 0x20}, {"Broker", 0x40},
                               {"Subscribe", 0x80}, {"Data", 0x100},        {"AppMsg", 0x200},    {"Block", 0x400},
                               {"Dict", 0x800},     {"CmdTraffic", 0x1000}, {"BigMsg", 0x2000}};

// Reads a number in C notation; false when the text is not entirely a number.
bool readNumber(const char *text, unsigned long *value)
{
    // Overflow shows up only in errno, which strtoll leaves alone on success, so an old error has
    // to be cleared first.
    errno = 0;
    char *end = nullptr;
    // Base 0 takes "0x10" as 16 and "010" as 8. The signed type lets "-1" through, which sets
    // every bit once it is cut to 32 bits.
    long long v = std::strtoll(text, &end, 0);
    // Empty text, trailing characters and overflow all fail here, and *value then keeps its old
    // content.
    if (end == text || *end != '\0' || errno)
        return false;
    *value = static_cast<unsigned long>(v);
    return true;
}
} // namespace

extern "C" {

// Starts at the logger that does nothing, so callers can log without testing for null.
tZafLogFunc zafLogger = ZafLogNothing;
uint32_t ZafDebug = 0;
// Both masks start with every bit set. ZafSetDebug puts them back to that, and the r and s options
// of ZafSetDebugStr narrow them.
uint32_t ZafDebugAppMsgSendMask = 0xFFFFFFFFu;
uint32_t ZafDebugAppMsgRecvMask = 0xFFFFFFFFu;

void ZafLogNothing(const char *, ...) {}

void ZafLogToScreen(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    // The newline is added here, so formats handed to a logger come without one.
    std::putchar('\n');
    std::fflush(stdout);
}

// Null selects the silent logger, which keeps zafLogger callable.
void ZafSetLogger(tZafLogFunc func)
{
    zafLogger = func ? func : ZafLogNothing;
}

uint32_t ZafSetDebug(uint32_t mask)
{
    ZafDebug = mask;
    // Each new debug mask widens both message masks again, so narrower ones have to be set after
    // this call.
    ZafDebugAppMsgSendMask = ZafDebugAppMsgRecvMask = 0xFFFFFFFFu;
    if (mask)
        zafLogger("ZAF: ZafDebug := 0x%04x", mask);
    return mask;
}

// Builds a new mask from a comma list, starting at 0 and not at the current mask. Tokens work from
// left to right: "Init,Connect,!Init" gives 0x8, then 0xC, then 0x4.
uint32_t ZafSetDebugStr(const char *text)
{
    // Null keeps the current mask, whereas an empty text sets it to 0.
    if (!text)
        return ZafDebug;
    uint32_t mask = 0;
    bool haveRecv = false, haveSend = false;
    unsigned long recvMask = 0, sendMask = 0;
    std::string all(text);
    size_t start = 0;
    // A start one past the size marks the end, so the last token is still handled, as is the empty
    // piece after a trailing comma.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string token = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? all.size() + 1 : comma + 1;
        if (token.empty())
            continue;
        bool clear = token[0] == '!';
        if (clear)
            token.erase(0, 1);
        uint32_t bits = 0;
        // isdigit is undefined for negative char values, hence the cast. A leading minus is let
        // through so that "-1" can select everything.
        if (!token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-')) {
            unsigned long v = 0;
            if (!readNumber(token.c_str(), &v)) {
                zafLogger("ZAF: Invalid numeric string '%s' in ZAFDEBUG", token.c_str());
                // A bad number counts as 0 and so changes nothing in the mask.
                v = 0;
            }
            bits = uint32_t(v);
        } else if (strcasecmp(token.c_str(), "all") == 0) {
            bits = 0xFFFFFFFFu;
        } else {
            // The name ends at the first colon and the rest are options: "AppMsg:r0x3:s0x1" gives
            // the name AppMsg and the options r0x3 and s0x1, so recvMask becomes 3 and sendMask 1.
            std::string name = token.substr(0, token.find(':')).substr(0, 127);
            std::string opts = token.find(':') == std::string::npos ? "" : token.substr(token.find(':') + 1);
            const Category *cat = nullptr;
            for (const auto &c : categories)
                if (strcasecmp(c.name, name.c_str()) == 0)
                    cat = &c;
            if (!cat) {
                zafLogger("ZAF: Unknown keyword '%s' in ZAFDEBUG", name.c_str());
                continue;
            }
            bits = cat->bit;
            // Options after other keywords are ignored without a message.
            if (cat->bit == ZafDbg_AppMsg || cat->bit == ZafDbg_BigMsg) {
                size_t p = 0;
                while (p < opts.size()) {
                    size_t colon = opts.find(':', p);
                    std::string opt = opts.substr(p, colon == std::string::npos ? std::string::npos : colon - p);
                    p = colon == std::string::npos ? opts.size() : colon + 1;
                    unsigned long v = 0;
                    // An option needs its letter and a complete number; anything else is passed
                    // over silently.
                    if (opt.size() > 1 && (opt[0] == 'r' || opt[0] == 's') && readNumber(opt.c_str() + 1, &v)) {
                        if (opt[0] == 'r') {
                            recvMask = v;
                            haveRecv = true;
                        } else {
                            sendMask = v;
                            haveSend = true;
                        }
                    }
                }
            }
        }
        mask = clear ? (mask & ~bits) : (mask | bits);
    }
    // This has to come before the two assignments below, because ZafSetDebug resets both message
    // masks.
    ZafSetDebug(mask);
    if (haveRecv)
        ZafDebugAppMsgRecvMask = uint32_t(recvMask);
    if (haveSend)
        ZafDebugAppMsgSendMask = uint32_t(sendMask);
    if (mask & (ZafDbg_AppMsg | ZafDbg_BigMsg))
        zafLogger("ZAF: AppMsg masks: recv=0x%08x send=0x%08x", ZafDebugAppMsgRecvMask, ZafDebugAppMsgSendMask);
    return mask;
}

// Hands out the live variable: a write through the pointer takes effect at once, but neither logs
// nor resets the message masks as ZafSetDebug does.
uint32_t *ZafGetDebugPtr(void)
{
    return &ZafDebug;
}

// Logs the text and returns the code unchanged, so a caller can report and return in one
// statement. Text beyond 511 characters is cut.
int zafErr(int code, const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The finished text goes in as an argument, not as the format, so a percent sign in it is not
    // expanded a second time.
    zafLogger("ZAF: %s", text);
    return code;
}

void zafAbort(const char *where, int code)
{
    // Saved first, because the output calls below may change errno.
    const int err = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "\n*** Zaf Error\n");
    std::fprintf(stderr, "Location : %s\n", where);
    std::fprintf(stderr, "Error    : %s\n", ZafStrError(code));
    // Code -1 is "system error" in ZafStrError, the one case where errno adds detail.
    if (code == -1)
        std::fprintf(stderr, "           %s\n", std::strerror(err));
    std::fflush(stderr);
    std::abort();
}

void zafCommonInit(void)
{
    // An unset variable leaves the debug mask as the program set it.
    const char *env = std::getenv("ZAFDEBUG");
    if (env)
        ZafSetDebugStr(env);
    if (ZafDebug)
        zafLogger("ZAF: " ZAF_LIB_IDENT);
}

void zafCommonCleanup(void)
{
    // Later messages are discarded until ZafSetLogger installs a logger again.
    zafLogger = ZafLogNothing;
    ZafDebug = 0;
}

// The caller provides the room. At width 16 a full line takes 55 bytes: 32 hex digits, 3 gaps, a
// space, 16 characters in two quotes and the newline. A final zero byte follows the last line, and
// len 0 gives an empty string.
char *zafHexDump(char *out, const void *data, int len, int width)
{
    const auto *b = static_cast<const uint8_t *>(data);
    char *o = out;
    if (width <= 0)
        width = 16;
    for (int line = 0; line < len; line += width) {
        for (int i = 0; i < width; ++i) {
            if (i > 0 && i % 4 == 0)
                *o++ = ' ';
            // Blanks stand in for missing bytes, so the text column of a short last line stays
            // aligned.
            if (line + i < len)
                o += std::sprintf(o, "%02x", b[line + i]);
            else {
                *o++ = ' ';
                *o++ = ' ';
            }
        }
        *o++ = ' ';
        *o++ = '\'';
        for (int i = 0; i < width && line + i < len; ++i) {
            const uint8_t c = b[line + i];
            *o++ = (c >= 32 && c <= 126) ? char(c) : '.';
        }
        *o++ = '\'';
        *o++ = '\n';
    }
    *o = '\0';
    return out;
}

int zafGetPid(void)
{
    return int(getpid());
}

// Returns 0 when the name was found. On a failed lookup it returns 1, but buf still receives
// readable text unless len is 0 or less.
int zafGetUsername(char *buf, int len)
{
    if (len <= 0)
        return 1;
    struct passwd pw, *res = nullptr;
    // pw_name points into this buffer, so the name has to be copied out before the function
    // returns.
    char scratch[4096];
    const char *name = nullptr;
    if (getpwuid_r(getuid(), &pw, scratch, sizeof scratch, &res) == 0 && res && res->pw_name)
        name = res->pw_name;
    std::snprintf(buf, size_t(len), "%s", name ? name : "unknown user");
    return name ? 0 : 1;
}

// The caller owns the result and releases it with free, as ZafsInit does. It may be null.
char *zafGetLocalHostname(void)
{
    struct utsname un;
    if (uname(&un) != 0)
        return nullptr;
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo *res = nullptr;
    char *name = nullptr;
    if (getaddrinfo(un.nodename, nullptr, &hints, &res) == 0 && res && res->ai_canonname)
        name = strdup(res->ai_canonname);
    // The canonical name belongs to this list, so it is duplicated before the list is freed.
    if (res)
        freeaddrinfo(res);
    return name ? name : strdup(un.nodename);
}

// Maps the eight characters that Latin-9 places differently from Latin-1, such as the euro sign to
// 164. The result 256 means that there is no single byte for the character.
int to_latin9(unsigned cp)
{
    switch (cp) {
    case 0x152: return 188;
    case 0x153: return 189;
    case 0x160: return 166;
    case 0x161: return 168;
    case 0x178: return 190;
    case 0x17D: return 180;
    case 0x17E: return 184;
    case 0x20AC: return 164;
    default: return cp < 256 ? int(cp) : 256;
    }
}

// Converts in place, which works because a character never yields more bytes than it took. A
// negative len means zero-terminated text. The bytes E2 82 AC become 0x20AC and then the single
// byte 164.
int zafUtf8ToLatin9(char *text, int len)
{
    auto *s = reinterpret_cast<unsigned char *>(text);
    const int n = len < 0 ? int(std::strlen(text)) : len;
    int in = 0, out = 0;
    auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    while (in < n) {
        const unsigned char c = s[in];
        if (c < 0x80) {
            s[out++] = c;
            ++in;
        } else if (c >= 0xC0 && c <= 0xDF) {
            // A sequence cut off by the end of the text is dropped.
            if (in + 1 >= n)
                break;
            if (cont(s[in + 1])) {
                const int l = to_latin9(((c & 0x1Fu) << 6) | (s[in + 1] & 0x3Fu));
                // Characters without a Latin-9 code vanish; no substitute is written.
                if (l < 256)
                    s[out++] = static_cast<unsigned char>(l);
            }
            in += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (in + 2 >= n)
                break;
            if (cont(s[in + 1]) && cont(s[in + 2])) {
                const int l = to_latin9(((c & 0x0Fu) << 12) | ((s[in + 1] & 0x3Fu) << 6) | (s[in + 2] & 0x3Fu));
                if (l < 256)
                    s[out++] = static_cast<unsigned char>(l);
            }
            in += 3;
        } else {
            // Stray continuation bytes and leads from 0xF0 up are skipped singly, so a four-byte
            // character disappears as a whole.
            ++in;
        }
    }
    // With a given len and no shrinkage there is no room for a terminator, so callers have to rely
    // on the returned length.
    if (out < n || len < 0)
        s[out] = '\0';
    return out;
}

} // extern "C"
