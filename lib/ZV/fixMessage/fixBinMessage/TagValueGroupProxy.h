#pragma once
// A typed view over a tag-value group for the tags of a compile-time list.
//
// The list's tags are registered as common tags in list order before any
// group exists, so the tag at list position p sits in common slot p + 1 of
// every group. Every operation here takes its tag as a template argument and
// goes straight to that slot: no index lookup, no hash lookup, no parse of
// non-common tags, no allocation unless a value outgrows its pair. Naming a
// tag outside the list does not compile.
//
// The proxy is one reference: it owns nothing, and the caller keeps the group
// alive while the proxy is used. A group whose common slots were sized before
// the list's registration must not be viewed through it. Like the group, it is
// for one thread at a time, and its const reads may change the group (a value
// read from text is written back in binary form).
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValuePair.h>

namespace kre::fix::bin {

// A text fixed once and written into many groups (a configuration value in
// every report): its pair value, the length byte and the text, is made when
// the text is set, so that the proxy's write of it is a copy of one block.
// A text the block does not hold (empty, a first byte NUL, longer than
// TagValueGroup::BLOCK_TEXT_LENGTH) is written as its view is.
class PreparedText {
public:
    PreparedText() = default;
    explicit PreparedText(std::string_view text) { assign(text); }

    void assign(std::string_view text)
    {
        _text.assign(text.data(), text.size());
        std::memset(_block, 0, sizeof _block);
        _erases = text.empty() || text[0] == '\0';
        if (!_erases && text.size() <= TagValueGroup::BLOCK_TEXT_LENGTH) {
            _block[0] = static_cast<char>(text.size());
            std::memcpy(_block + 1, text.data(), text.size());
        }
    }

    TagValueBuffer view() const noexcept { return {_text.data(), _text.size()}; }
    const std::string& str() const noexcept { return _text; }
    // The text's length when the block holds it, else 0.
    size_t blockLength() const noexcept { return static_cast<unsigned char>(_block[0]); }
    const char* block() const noexcept { return _block; }
    // Whether a write of it erases the tag (see the proxy's setPair).
    bool erases() const noexcept { return _erases; }

private:
    alignas(16) char _block[32] = {};
    bool _erases = true;
    std::string _text;
};
static_assert(TagValueGroup::BLOCK_TEXT_LENGTH + 1 <= 32);

// FixTags: a type with `static constexpr int position(int tag)`, the
// zero-based position of a listed tag and -1 for any other.
template <class FixTags>
class TagValueGroupProxy {
public:
    // The value kinds the proxy reads and writes; texts travel as views.
    template <class T>
    static constexpr bool isValueKind =
        std::is_same_v<T, TagValueBuffer> || std::is_same_v<T, double> || std::is_same_v<T, int> ||
        std::is_same_v<T, unsigned int> || std::is_same_v<T, unsigned long> || std::is_same_v<T, QVUuid>;

    TagValueGroupProxy(TagValueGroup& tvg) noexcept : _tvg(tvg) {}

    TagValueGroup& getTVG() noexcept { return _tvg; }
    const TagValueGroup& getTVG() const noexcept { return _tvg; }
    operator TagValueGroup&() noexcept { return _tvg; }
    operator const TagValueGroup&() const noexcept { return _tvg; }

    // Writes TAG's value: in place when the pair has room (an erased pair is
    // revived), else the old pair is erased and a new one appended. An empty
    // text (null start, size 0 or a first byte NUL) erases the tag instead:
    // true when a value was erased. Otherwise true, except for a text longer
    // than one pair holds, which the group refuses and logs.
    template <int TAG, class T>
    [[gnu::always_inline]] bool setPair(const T& v)
    {
        static_assert(isValueKind<T>, "the proxy writes texts as TagValueBuffer, or double, int, unsigned int, "
                                      "unsigned long, QVUuid");
        constexpr unsigned k = slot<TAG>();
        assert(k <= _tvg.getNumCommonPairs() && CommonTags::slotOf(TAG) == k);
        // The group's own writes by the slot: the first write since the last
        // clear (nearly every field of a report) appends inline, as does a
        // rewrite in a pair with the room.
        if constexpr (std::is_same_v<T, TagValueBuffer>) {
            if (v._start == nullptr || v._size == 0 || v._start[0] == '\0') return pair<TAG>().markErased();
            return _tvg.template setSlotText<k>(TAG, v._start, v._size);
        } else {
            return _tvg.template setSlotFixed<k>(TAG, v);
        }
    }

    // setPair of a prepared text: its block copied where the slot takes it.
    template <int TAG>
    [[gnu::always_inline]] bool setPair(const PreparedText& t)
    {
        constexpr unsigned k = slot<TAG>();
        assert(k <= _tvg.getNumCommonPairs() && CommonTags::slotOf(TAG) == k);
        const size_t n = t.blockLength();
        if (n != 0) [[likely]]
            return _tvg.template setSlotBlockText<k>(TAG, t.block(), n);
        if (t.erases()) return pair<TAG>().markErased();
        return setPair<TAG>(t.view());
    }

    // Reads TAG's value; false, leaving `v` alone, for an absent or erased
    // tag. A text view is the stored bytes as they are (a String without its
    // length prefix). A number or UUID is read as the group reads it: a text
    // is parsed (false when it does not convert) and the result written back
    // into the slot; another binary type is converted after the type-mismatch
    // warning, except that a UUID read refuses it.
    template <int TAG, class T>
    bool getPair(T& v) const
    {
        static_assert(isValueKind<T>, "the proxy reads texts as TagValueBuffer, or double, int, unsigned int, "
                                      "unsigned long, QVUuid");
        TagValuePair& p = pair<TAG>();
        if constexpr (std::is_same_v<T, TagValueBuffer>) {
            return p.shortTextView(v._start, v._size) || p.value(v);
        } else {
            // A value in its own binary form, here.
            if constexpr (InlineRead<T>::own != TagValuePair::Undefined) {
                const TagValuePair::Header& h = p._header;
                if (h._valuep != nullptr && h._type == InlineRead<T>::own) {
                    std::memcpy(&v, h._valuep, sizeof v);
                    return true;
                }
            }
            if (!p.value(v)) return false;
            // Later reads find the binary form.
            if (p.type() == TagValuePair::String) write(_tvg, p, TAG, v);
            return true;
        }
    }

    // Copies this group's SRC value into `dest`'s DST, replacing it, as the
    // group's transferTag does; false for an absent or erased source. A text
    // of a 1-byte length (nearly every one) and a live value of a binary
    // type of at most 8 bytes (a side or a capacity once read as a char, a
    // price) go through the slots: the group's transfer writes those as the
    // slot's own write of that value does. An empty text and every other
    // value go through the group.
    template <int SRC, int DST = SRC>
    bool transferTag(TagValueGroupProxy& dest) const
    {
        const TagValuePair& from = pair<SRC>();
        const char* s = nullptr;
        size_t n = 0;
        if (from.shortTextView(s, n)) {
            // One byte, as a side or a capacity: its pair's first word is known.
            if (n == 1 && s[0] != '\0') [[likely]]
                return dest._tvg.template setSlotSmallText<slot<DST>()>(
                    DST, s, 1, 1 | uint64_t(static_cast<unsigned char>(s[0])) << 8);
            if (n != 0 && s[0] != '\0') return dest.template setPair<DST>(TagValueBuffer{s, n});
        } else if (from._header._valuep != nullptr) {
            switch (from._header._type) {
            case TagValuePair::Char: return dest.template setHeld<DST, char>(from);
            case TagValuePair::Int32: return dest.template setHeld<DST, int>(from);
            case TagValuePair::Float: return dest.template setHeld<DST, float>(from);
            case TagValuePair::Double: return dest.template setHeld<DST, double>(from);
            case TagValuePair::Int64: return dest.template setHeld<DST, long>(from);
            default: break;
            }
        }
        return _tvg.transferTag(dest._tvg, SRC, DST, true);
    }

    // Marks TAG's value erased; false when it held none or was erased already.
    template <int TAG>
    bool eraseTag()
    {
        return pair<TAG>().markErased();
    }

    template <int TAG>
    bool hasTag() const
    {
        return pair<TAG>().isLive();
    }

private:
    template <int TAG>
    static constexpr unsigned slot() noexcept
    {
        constexpr int position = FixTags::position(TAG);
        static_assert(position >= 0, "the proxy reaches only the tags of its list");
        static_assert(position < CommonTags::MAX_COMMON_TAGS, "a common slot is one byte");
        return static_cast<unsigned>(position) + 1;
    }

    // The write-back of a value read from text, out of line and one per
    // value kind: reads stay small enough to inline where they are used.
    template <class T>
    [[gnu::noinline]] static bool write(TagValueGroup& tvg, TagValuePair& p, int tag, const T& v)
    {
        return tvg.setPairHelper(p, tag, v);
    }

    // TAG's write of the value of `from`, a live pair of T's stored type
    // (of this group or another; the value is read before the write).
    template <int TAG, class T>
    [[gnu::always_inline]] bool setHeld(const TagValuePair& from)
    {
        T v;
        std::memcpy(&v, from._header._valuep, sizeof v);
        return _tvg.template setSlotFixed<slot<TAG>()>(TAG, v);
    }

    template <int TAG>
    TagValuePair& pair() const
    {
        constexpr unsigned k = slot<TAG>();
        assert(k <= _tvg.getNumCommonPairs() && CommonTags::slotOf(TAG) == k);
        // The slots are the group's own writable storage; it hands them out const.
        return const_cast<TagValuePair*>(_tvg.getCommonPairs())[k];
    }

    TagValueGroup& _tvg;
};

}
