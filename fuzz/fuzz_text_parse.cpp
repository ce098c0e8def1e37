// Feeds arbitrary bytes to every text FIX parse (lite, full, with repeating
// groups, each also lazy) with the FIX delimiters. Whatever a parse accepts
// is written as FIX text and read back by the same parse, which must accept
// it and hold the same fields, groups included; its binary form must read
// back to them as well. The log form, the debug dump and the typed char
// read run on it too. The pairs a parse builds on first need must be those
// it builds at once: a group whose pairs are built right after the parse
// and one that is read first must end up the same; and every code of the
// flat parse must make the same group.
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

// The typed reads and views of a few tags, one type per tag.
std::string readSome(const kre::fix::bin::TagValueGroup& g)
{
    std::string r;
    int i = 0;
    double d = 0;
    char c = 0;
    long l = 0;
    kre::fix::bin::TagValueBuffer v{};
    r += g.getPair(38, i) ? std::to_string(i) : "-";
    r += g.getPair(44, d) ? std::to_string(d) : "-";
    r += g.getPair(54, c) ? std::string(1, c) : "-";
    r += g.getPair(5000, l) ? std::to_string(l) : "-";
    r += g.getPair(55, v) ? std::string(v._start, v._size) : "-";
    r += g.getPair(38, v) ? std::string(v._start, v._size) : "-";
    return r;
}

void compareBuilt(const char* data, size_t size, TextParse p)
{
    auto built = groupFor(p);
    auto kept = groupFor(p);
    const bool a = parseText(*built, data, size, p, '=', '\x01');
    sink = sink + built->getTagsBuffLen();
    const bool b = parseText(*kept, data, size, p, '=', '\x01');
    if (a != b) fail("result of pairs built later", data, size, p, "other result", "");
    if (readSome(*built) != readSome(*kept)) fail("reads of pairs built later", data, size, p, "other reads", "");
    if (built->asDebugBuffer() != kept->asDebugBuffer() || built->asBinBuffer() != kept->asBinBuffer())
        fail("pairs built later", data, size, p, "other pairs", kept->asDebugBuffer());
}


// Every code of the flat parse, on a fresh group and on a warm one, makes
// the group that the processor's own code makes on a fresh one.
void compareCodes(const char* data, size_t size, TextParse p)
{
    using kre::fix::bin::TextParseCode;
    auto chosen = groupFor(p);
    const bool a = parseText(*chosen, data, size, p, '=', '\x01');
    const std::string reads = readSome(*chosen);
    const std::string dump = chosen->asDebugBuffer();
    const std::string binary = chosen->asBinBuffer();
    for (TextParseCode code : AllTextParseCodes) {
        const ScopedTextParseCode use(code);
        for (bool warm : {false, true}) {
            if (code == TextParseCode::Chosen && !warm) continue;
            auto g = groupFor(p);
            if (warm) warmUp(*g);
            if (parseText(*g, data, size, p, '=', '\x01') != a)
                fail("result of a code", data, size, p, nameOf(code), "");
            if (readSome(*g) != reads) fail("reads of a code", data, size, p, nameOf(code), "");
            if (g->asDebugBuffer() != dump || g->asBinBuffer() != binary)
                fail("pairs of a code", data, size, p, nameOf(code), g->asDebugBuffer());
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static Setup setup;
    const char* data = reinterpret_cast<const char*>(bytes);
    for (TextParse p : AllTextParses) {
        compareBuilt(data, size, p);
        compareCodes(data, size, p);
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
