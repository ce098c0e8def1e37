#pragma once
// The round trip of text FIX: what a parse accepts is written, read back by
// the same parse and compared field for field, repeating groups included;
// so is its binary form.
// Used by the tests and by the text parse's fuzz target.
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <memory>
#include <set>
#include <string>

namespace fixtexttest {

// The parses a text may go through. The lazy ones fill a lazy group (only
// common tags), the others a message as the factory makes it.
enum class TextParse { Lite, Full, Groups, LazyLite, LazyFull, LazyGroups };

inline constexpr TextParse AllTextParses[] = {TextParse::Lite,     TextParse::Full,     TextParse::Groups,
                                              TextParse::LazyLite, TextParse::LazyFull, TextParse::LazyGroups};

inline const char* nameOf(TextParse p)
{
    switch (p) {
    case TextParse::Lite: return "lite";
    case TextParse::Full: return "full";
    case TextParse::Groups: return "with groups";
    case TextParse::LazyLite: return "lazy lite";
    case TextParse::LazyFull: return "lazy full";
    case TextParse::LazyGroups: return "lazy with groups";
    }
    return "?";
}

inline bool isLazy(TextParse p)
{
    return p == TextParse::LazyLite || p == TextParse::LazyFull || p == TextParse::LazyGroups;
}

inline std::unique_ptr<kre::fix::bin::TagValueGroup> groupFor(TextParse p)
{
    using kre::fix::bin::TagValueGroup;
    if (!isLazy(p)) return std::make_unique<kre::fix::bin::Message>();
    return std::make_unique<TagValueGroup>(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN,
                                           TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
}

inline bool parseText(kre::fix::bin::TagValueGroup& g, const char* text, size_t size, TextParse p, char tagDelim,
                      char pairDelim)
{
    switch (p) {
    case TextParse::Lite:
    case TextParse::LazyLite: return g.setAsciiBufferLite(text, size, tagDelim, pairDelim);
    case TextParse::Full:
    case TextParse::LazyFull: return g.setAsciiBuffer(text, size, tagDelim, pairDelim, false);
    case TextParse::Groups:
    case TextParse::LazyGroups: return g.setAsciiBuffer(text, size, tagDelim, pairDelim, true);
    }
    return false;
}

// How a and b differ, field for field; empty when they hold the same. The
// first tags of entries are compared when `firstTags` (a binary read does
// not know them).
inline std::string difference(const kre::fix::bin::TagValueGroup& a, const kre::fix::bin::TagValueGroup& b,
                              bool firstTags = true)
{
    std::set<int> ta, tb;
    a.getTags(ta);
    b.getTags(tb);
    if (ta != tb) return "other tags";
    for (int tag : ta) {
        std::string va, vb;
        a.getPair(tag, va);
        b.getPair(tag, vb);
        if (va != vb) return "tag " + std::to_string(tag) + ": '" + va + "' against '" + vb + "'";
    }
    const auto& ga = a.getRepeatingGroups();
    const auto& gb = b.getRepeatingGroups();
    const size_t na = ga ? ga->size() : 0;
    const size_t nb = gb ? gb->size() : 0;
    if (na != nb) return "other repeating groups";
    if (na == 0) return std::string();
    for (const auto& [noTag, entries] : *ga) {
        kre::fix::bin::TagValueGroup::RepeatingGroupEntries other;
        if (!b.getEntriesByNoTag(noTag, other) || other.size() != entries.size())
            return "group " + std::to_string(noTag) + ": other entries";
        for (size_t i = 0; i < entries.size(); ++i) {
            if (firstTags && entries[i]->firstTag() != other[i]->firstTag())
                return "group " + std::to_string(noTag) + ": other first tag";
            const std::string d = difference(*entries[i], *other[i], firstTags);
            if (!d.empty()) return "group " + std::to_string(noTag) + " entry " + std::to_string(i) + ": " + d;
        }
    }
    return std::string();
}

// Reads the binary form of `g` back into a message as the factory reads a
// received one; empty when it is accepted and holds the same fields.
inline std::string binaryReadsBack(const kre::fix::bin::TagValueGroup& g)
{
    kre::fix::bin::Message back;
    if (!back.setBinBuffer(g.asBinBuffer(), true, true)) return "the binary form does not read back";
    const std::string d = difference(g, back, false);
    return d.empty() ? d : "binary form: " + d;
}

// Writes `g` as FIX text into `written` (a message's form, with header and
// trailer, or a lazy group's own) and reads it back by `p`; empty when that
// parse accepts it and holds the same fields, and its binary form reads
// back the same too, else what went wrong.
inline std::string readsBack(const kre::fix::bin::TagValueGroup& g, TextParse p, std::string& written)
{
    written = g.asAsciiBuffer('\x01', false);
    auto back = groupFor(p);
    if (!parseText(*back, written.data(), written.size(), p, '=', '\x01')) return "the written text does not parse";
    const std::string d = difference(g, *back);
    return d.empty() ? binaryReadsBack(g) : d;
}

struct RoundTrip {
    std::unique_ptr<kre::fix::bin::TagValueGroup> group; // as the text parsed into it
    bool parsed = false;  // the text parsed
    std::string written;  // what the parsed group wrote
    std::string fault;    // empty when the written text read back equal
};

// Parses the FIX text `text` by `p`; when it parses, writes it and reads the
// text back by the same parse, which must accept it and hold the same fields,
// as must its binary form.
inline RoundTrip roundTrip(const char* text, size_t size, TextParse p)
{
    RoundTrip r;
    r.group = groupFor(p);
    r.parsed = parseText(*r.group, text, size, p, '=', '\x01');
    if (r.parsed) r.fault = readsBack(*r.group, p, r.written);
    return r;
}

inline RoundTrip roundTrip(const std::string& text, TextParse p) { return roundTrip(text.data(), text.size(), p); }

}
