// Feeds arbitrary bytes to every text FIX parse (lite, full, with repeating
// groups, each also lazy) with the FIX delimiters. Whatever a parse accepts
// is written as FIX text and read back by the same parse, which must accept
// it and hold the same fields, groups included. The log form, the debug
// dump and the typed char read run on it too.
#include "TextRoundTrip.h"
#include "TextTestUtil.h"

#include <toolkit/QVLog.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace fixtexttest;

volatile size_t sink;

struct Setup {
    // Refusals are logged; keep them off the fuzzer's output.
    Setup() : capture(QVLog::Emergency) { registerTestGroups(); }
    QVScopedLogCapture capture;
};

[[noreturn]] void fail(const char* what, const char* data, size_t size, TextParse p, const std::string& fault,
                       const std::string& written)
{
    std::fprintf(stderr, "%s of the %s parse broken: %s\n  text:    %s\n  written: %s\n", what, nameOf(p),
                 fault.c_str(), bars(std::string(data, size)).c_str(), bars(written).c_str());
    __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static Setup setup;
    const char* data = reinterpret_cast<const char*>(bytes);
    for (TextParse p : AllTextParses) {
        const RoundTrip r = roundTrip(data, size, p);
        if (!r.parsed) continue;
        if (!r.fault.empty()) fail("round trip", data, size, p, r.fault, r.written);
        const kre::fix::bin::TagValueGroup& g = *r.group;
        sink = sink + g.asString().size() + g.asDebugBuffer().size();
        // A char read stores the char back; the text must still read back.
        char c = 0;
        for (int tag : {54, 59, 60, 5000})
            if (g.getPair(tag, c)) sink = sink + static_cast<unsigned char>(c);
        std::string written;
        const std::string fault = readsBack(g, p, written);
        if (!fault.empty()) fail("round trip after char reads", data, size, p, fault, written);
    }
    return 0;
}
