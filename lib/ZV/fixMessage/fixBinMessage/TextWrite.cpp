// Text FIX output of a group. The writer walks the descriptors, not the
// buffers, so only the current live value of each tag is written, in a
// fixed order: metadata attributes, common slots, pair set, repeating groups.
//
// A pair written ahead of its turn (an attribute, a message header field)
// carries the Attribute mark; the step that meets it later clears the mark
// instead of writing it again. Every pass ends with all marks cleared, also
// for pairs that the filter keeps out, so that the next pass starts clean.
#include "TagValueGroup.h"

#include "RepeatingGroup.h"

#include <ZV/fixTag/ZVFixTag.h>
#include <ZV/utility/core/StringConverter.h>
#include <fix/ZVFixGroupMetaData.h>
#include <fix/ZVFixNonASCIITag.h>
#include <fix/ZVFixProtocol.h>

#include <cstring>

namespace kre::fix::bin {

namespace {

template <class T>
T load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Room for the tag (11 with its NUL), both delimiters and the longest
// number text (32 with its NUL), beyond the value's own capacity.
constexpr size_t PairRoom = 64;

void writeCountPair(TagValueGroup::OBuffer& out, int noTag, size_t count, char tagDelim, char pairDelim)
{
    size_t room = 40;
    char* const start = out.getWritePointer(room);
    char* w = start;
    w += ZVFixTag::convert(noTag, w);
    *w++ = tagDelim;
    w += kre::utility::convertToString<unsigned long>(static_cast<unsigned long>(count), w);
    *w++ = pairDelim;
    out.advanceWrite(size_t(w - start));
}

inline void mark(const TagValuePair& p) noexcept
{
    const_cast<TagValuePair&>(p)._attributeStatus = TagValuePair::Attribute;
}

// Clears a mark; true when there was one.
inline bool takeMark(const TagValuePair& p) noexcept
{
    if (p._attributeStatus != TagValuePair::Attribute) return false;
    const_cast<TagValuePair&>(p)._attributeStatus = TagValuePair::Unknown;
    return true;
}

}

void TagValuePair::writeAsciiPair(QVMemoryOBuffer<8192>& out, char tagDelim, char pairDelim) const
{
    size_t room = size_t(_header._capacity) + PairRoom;
    char* const start = out.getWritePointer(room);
    char* w = start;
    w += ZVFixTag::convert(_header._tag, w);
    *w++ = tagDelim;
    const char* p = _header._valuep;
    switch (_header._type) {
    case String: {
        const size_t prefix = _header._capacitySize;
        const size_t n = _header._bigCapacity ? load<uint16_t>(p) : static_cast<unsigned char>(*p);
        std::memcpy(w, p + prefix, n);
        w += n;
        break;
    }
    case Char: *w++ = *p; break;
    case Int32: w += kre::utility::convertToString<int>(load<int32_t>(p), w); break;
    case Float: w += kre::utility::convertToString<float>(load<float>(p), w); break;
    case Double: w += kre::utility::convertToString<double>(load<double>(p), w); break;
    case Int64: w += kre::utility::convertToString<long>(load<int64_t>(p), w); break;
    case Uuid: w += QVUuid(reinterpret_cast<const unsigned char*>(p)).asString(w); break;
    default:
        std::memcpy(w, p, _header._capacity);
        w += _header._capacity;
        break;
    }
    *w++ = pairDelim;
    out.advanceWrite(size_t(w - start));
}

void TagValueGroup::writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool,
                               const ZVFixGroupMetaDataImpl* metadata) const
{
    if (_serializableTags != nullptr)
        writeFilteredAscii<true>(out, tagDelim, pairDelim, metadata);
    else
        writeFilteredAscii<false>(out, tagDelim, pairDelim, metadata);
}

template <bool Filtered>
void TagValueGroup::writeFilteredAscii(OBuffer& out, char tagDelim, char pairDelim,
                                       const ZVFixGroupMetaDataImpl* metadata) const
{
    // Attributes lead, whatever the filter.
    if (metadata != nullptr) {
        for (int tag : metadata->_attributeList) {
            const TagValuePair* d = getTVPairPointer(tag);
            if (d == nullptr || !d->isLive() || d->_attributeStatus == TagValuePair::Attribute) continue;
            d->writeAsciiPair(out, tagDelim, pairDelim);
            mark(*d);
        }
    }

    for (unsigned k = 1; k <= _numCommonPairs; ++k) {
        const TagValuePair& d = _commonPairs[k];
        if (takeMark(d) || !d.isLive()) continue;
        if (Filtered && !passesFilter(d.tag())) continue;
        d.writeAsciiPair(out, tagDelim, pairDelim);
    }

    if (!needsLazyParse()) {
        _pairs.foreach([&](int, const TagValuePair& d) {
            if (takeMark(d) || d.tag() <= 0 || !d.isLive()) return;
            const int tag = d.tag();
            if (Filtered && !passesFilter(tag)) return;
            const int type = ZVFixNonASCIITag::type(tag);
            if (type == ZVFixNonASCIITag::Ordinary) {
                d.writeAsciiPair(out, tagDelim, pairDelim);
                return;
            }
            // A length field and its data field go out together, length first.
            const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(tag);
            if (info == nullptr) return;
            const int partnerTag = type == ZVFixNonASCIITag::Length ? info->_dataTag : info->_lengthTag;
            const TagValuePair* partner = _pairs.find(partnerTag);
            const bool withPartner = partner != nullptr && partner->isLive() &&
                                     partner->_attributeStatus != TagValuePair::Attribute &&
                                     (!Filtered || passesFilter(partnerTag));
            if (type != ZVFixNonASCIITag::Length && withPartner) {
                partner->writeAsciiPair(out, tagDelim, pairDelim);
                mark(*partner);
            }
            d.writeAsciiPair(out, tagDelim, pairDelim);
            if (type == ZVFixNonASCIITag::Length && withPartner) {
                partner->writeAsciiPair(out, tagDelim, pairDelim);
                mark(*partner);
            }
        });
    }

    if (hasRepeatingGroups()) writeAsciiGroups(out, tagDelim, pairDelim, metadata);
}

template void TagValueGroup::writeFilteredAscii<true>(OBuffer&, char, char, const ZVFixGroupMetaDataImpl*) const;
template void TagValueGroup::writeFilteredAscii<false>(OBuffer&, char, char, const ZVFixGroupMetaDataImpl*) const;

void TagValueGroup::writeAsciiGroups(OBuffer& out, char tagDelim, char pairDelim,
                                     const ZVFixGroupMetaDataImpl* metadata) const
{
    if (metadata == nullptr) {
        // Filed under the MsgType value: the text of 35 is the key.
        std::string type;
        if (!getPair(35, type)) return;
        metadata = ZVFixGroupMetaData::lookupImpl(type);
        if (metadata == nullptr) return;
    }
    for (const auto& [noTag, entries] : *_groupsPtr) {
        const ZVFixRepeatingGroupMetaData* group = metadata->getRepeatingGroupMetaDataByNoTag(noTag);
        if (group == nullptr) continue;
        const ZVFixGroupMetaDataImpl* entryMetadata = ZVFixGroupMetaData::lookupImpl(group->entryMessageType());
        if (group->isStandard()) writeCountPair(out, noTag, entries.size(), tagDelim, pairDelim);
        for (const RepeatingGroupEntryPtr& entry : entries) {
            // Entries follow the parent's filter, also when it has none, so
            // that a filter of an earlier pass does not stick to them.
            entry->setSerializableTags(_serializableTags, _allowAllStdTags);
            entry->writeAscii(out, tagDelim, pairDelim, false, entryMetadata);
        }
        if (!group->isStandard()) writeCountPair(out, noTag, entries.size(), tagDelim, pairDelim);
    }
}

std::string TagValueGroup::asAsciiBuffer(char pairDelim, bool stampDefaultTags) const
{
    OBuffer out;
    writeAscii(out, ZVFixProtocol::_tagByte, pairDelim, stampDefaultTags, nullptr);
    return out.asString();
}

std::string TagValueGroup::asString() const { return asAsciiBuffer(';', false); }

}
