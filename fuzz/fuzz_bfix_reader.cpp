// Feeds arbitrary bytes to the binary FIX reader as the bus would hand them
// over (copy and check), then reads every tag of the message and of its
// repeating groups and writes it back.
#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <toolkit/QVLog.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;

volatile size_t sink;

void readAll(const TagValueGroup& g)
{
    // Raw views only: a typed read of a mistyped value may end the process
    // on purpose on development hosts.
    for (unsigned k = 1; k <= g.getNumCommonPairs(); ++k) {
        const TagValuePair& p = g.getCommonPairs()[k];
        TagValueBuffer v{};
        if (p.value(v)) sink = sink + v._size + (v._size != 0 ? static_cast<unsigned char>(v._start[0]) : 0);
    }
    const_cast<TagValueGroup&>(g).parseNonCommonTags();
    g.getPairSet().foreach([](int tag, const TagValuePair& p) {
        TagValueBuffer v{};
        if (p.value(v) && v._size != 0) sink = sink + static_cast<unsigned char>(v._start[v._size - 1]) + tag;
    });
    if (!g.getRepeatingGroups()) return;
    for (const auto& [noTag, entries] : *g.getRepeatingGroups())
        for (const auto& e : entries) {
            sink = sink + static_cast<size_t>(noTag) + static_cast<size_t>(e->firstTag());
            readAll(*e);
        }
}

struct Quiet {
    // Refusals are logged; keep them off the fuzzer's output.
    Quiet() : capture(QVLog::Emergency) {}
    QVScopedLogCapture capture;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Quiet quiet;
    static TagValueGroup warm; // read again and again, as the router's events are
    const char* bytes = reinterpret_cast<const char*>(data);
    for (TagValueGroup* g : {&warm, static_cast<TagValueGroup*>(nullptr)}) {
        TagValueGroup fresh(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
        TagValueGroup& group = g != nullptr ? *g : fresh;
        if (!group.setBinBuffer(bytes, size, true, true)) continue;
        readAll(group);
        const std::string out = group.asBinBuffer();
        if (out.empty()) continue;
        // What we wrote we read back, to as many bytes (groups may come out
        // in another order).
        TagValueGroup back;
        if (!back.setBinBuffer(out, true, true) || back.asBinBuffer().size() != out.size() ||
            back.getTagsBuffLen() != group.getTagsBuffLen())
            __builtin_trap();
        group.compact();
        TagValueGroup copy(group);
        readAll(copy);
    }
    return 0;
}
