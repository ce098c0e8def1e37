#include "QVUuidServices.h"

#include "QVBaseException.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sys/random.h>

namespace qvtk {

namespace {

// 6-bit value of a Base64 character, or -1. The two alphabets differ only in
// the characters for 62 and 63.
int base64Value(char ch, bool urlSafe) noexcept
{
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == (urlSafe ? '-' : '+')) return 62;
    if (ch == (urlSafe ? '_' : '/')) return 63;
    return -1;
}

// The 22 significant characters of either Base64 form.
bool fromBase64(uint8_t out[16], const char* text, bool urlSafe) noexcept
{
    int v[22];
    for (int i = 0; i < 22; ++i) {
        v[i] = base64Value(text[i], urlSafe);
        if (v[i] < 0) return false;
    }
    // The last character carries only the two low bits of byte 15.
    if (v[21] & 0x0F) return false;
    uint8_t b[16];
    for (int g = 0; g < 5; ++g) {
        const int* q = v + 4 * g;
        uint32_t w = (uint32_t(q[0]) << 18) | (uint32_t(q[1]) << 12) | (uint32_t(q[2]) << 6) | uint32_t(q[3]);
        b[3 * g] = uint8_t(w >> 16);
        b[3 * g + 1] = uint8_t(w >> 8);
        b[3 * g + 2] = uint8_t(w);
    }
    b[15] = uint8_t((v[20] << 2) | (v[21] >> 4));
    std::memcpy(out, b, 16);
    return true;
}

int hexValue(char ch) noexcept
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

bool fromDce(uint8_t out[16], const char* text) noexcept
{
    uint8_t b[16];
    int n = 0;
    for (int i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]);
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        b[n++] = uint8_t((hi << 4) | lo);
        i += 2;
    }
    std::memcpy(out, b, 16);
    return true;
}

// Kernel random bytes kept per thread, so that an identifier costs no system
// call: one read serves 256 identifiers.
struct RandomPool {
    uint8_t bytes[4096];
    uint32_t left;       // unused bytes, at the end of the array
    unsigned generation; // the fork generation the bytes were read in
};

thread_local RandomPool pool; // all zero: empty

// Bumped in a forked child, whose copy of every pool must not be used: the
// parent goes on giving out the same bytes.
std::atomic<unsigned> forkGeneration{0};

void afterForkInChild() noexcept { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

void refill(RandomPool& p, unsigned generation)
{
    // Registered before the first bytes are read, so that no fork can copy
    // bytes without bumping the generation.
    static const int hooked = ::pthread_atfork(nullptr, nullptr, afterForkInChild);
    if (hooked != 0) QVBaseInternal::qvRaiseError("pthread_atfork", hooked);
    p.left = 0;
    size_t got = 0;
    while (got < sizeof p.bytes) {
        ssize_t n = ::getrandom(p.bytes + got, sizeof p.bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            QVBaseInternal::qvRaiseError("getrandom", errno);
        }
        got += static_cast<size_t>(n);
    }
    p.generation = generation;
    p.left = sizeof p.bytes;
}

}

std::atomic<bool> detail::uuidLegacyMode{false};

void setUuidLegacyMode(bool on) noexcept { detail::uuidLegacyMode.store(on, std::memory_order_relaxed); }

bool uuidFromText(uint8_t out[16], const char* text, size_t length) noexcept
{
    if (text == nullptr) return false;
    switch (length) {
    case 24:
        return text[22] == '=' && text[23] == '=' && fromBase64(out, text, false);
    case 23:
        return text[22] == 'A' && fromBase64(out, text, true);
    case 36:
        return fromDce(out, text);
    default:
        return false;
    }
}

void uuidGenerate(uint8_t out[16])
{
    RandomPool& p = pool;
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (p.left < 16 || p.generation != generation) refill(p, generation);
    uint8_t* b = p.bytes + (sizeof p.bytes - p.left);
    b[6] = uint8_t((b[6] & 0x0F) | 0x40); // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::memcpy(out, b, 16);
    std::memset(b, 0, 16); // an identifier given out leaves no copy behind
    p.left -= 16;
}

}
