#pragma once
// Repeating-group layout of FIX message types. Each message type (and each
// group-entry type) has at most one ZVFixGroupMetaDataImpl: the groups it
// holds, keyed by their first tag and their count (NoXXX) tag, and, for an
// entry type, the tags that belong to an entry.
//
// The tables are built on first lookup and are read without locks;
// registerImpl is for start-up, before any message is parsed or written.
#include <bitset>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fix/ZVFixBuffer.h>

// What the parse of one entry is told about its group.
struct ZVFixEntryCollectionInfo {
    int _tag;              // the first tag, which opens every entry
    int _noTag;            // the count tag
    bool _isStandard;      // the count field stands before the entries
    bool _isExtension;     // always false
    std::string _noTagStr; // the count tag in decimal
};

class ZVFixRepeatingGroupMetaData {
public:
    // `entryMessageType` is the MsgType value under which the entries' own
    // metadata is registered.
    ZVFixRepeatingGroupMetaData(int noTag, int firstTag, std::string entryMessageType, bool isStandard = true);

    int firstTag() const noexcept { return _info._tag; }
    int noTag() const noexcept { return _info._noTag; }
    const std::string& entryMessageType() const noexcept { return _entryMessageType; }
    bool isStandard() const noexcept { return _info._isStandard; }
    // The info handed to the parse of each entry of this group.
    const ZVFixEntryCollectionInfo& entryInfo() const noexcept { return _info; }

private:
    ZVFixEntryCollectionInfo _info;
    std::string _entryMessageType;
};

class ZVFixGroupMetaDataImpl {
public:
    ZVFixGroupMetaDataImpl() = default;
    // `attributes` in the order the writer puts them first; with
    // `onlyAttributes` any other tag ends an entry.
    ZVFixGroupMetaDataImpl(const std::vector<int>& attributes, bool onlyAttributes);

    // False when a group with the same first tag or count tag is present.
    bool addRepeatingGroup(const ZVFixRepeatingGroupMetaData& group);

    bool hasCollections() const noexcept { return !_groups.empty(); }
    // By the group's first tag; null when none.
    const ZVFixRepeatingGroupMetaData* getRepeatingGroupMetaData(int firstTag) const;
    // By the group's count tag; null when none.
    const ZVFixRepeatingGroupMetaData* getRepeatingGroupMetaDataByNoTag(int noTag) const;

    bool onlyAttributes() const noexcept { return _onlyAttributes; }
    bool isAttribute(int tag) const;

    std::vector<int> _attributeList;

private:
    static constexpr int BitSetSize = 12000;

    bool _onlyAttributes = false;
    std::bitset<BitSetSize> _smallAttributes;
    std::unordered_set<int> _largeAttributes;
    std::unordered_map<int, ZVFixRepeatingGroupMetaData> _groups; // by first tag
    std::unordered_map<int, int> _firstTagByNoTag;
};

class ZVFixGroupMetaData {
public:
    // The metadata of a MsgType value; null when the type has none.
    static const ZVFixGroupMetaDataImpl* lookupImpl(std::string_view messageType);
    static const ZVFixGroupMetaDataImpl* lookupImpl(const ZVFixBuffer& messageType)
    {
        return lookupImpl(messageType.view());
    }
    // Any message-type object that gives its MsgType value by fixValue().
    template <class MessageType>
    static auto lookupImpl(const MessageType& messageType)
        -> decltype(std::string_view(messageType.fixValue()), static_cast<const ZVFixGroupMetaDataImpl*>(nullptr))
    {
        return lookupImpl(std::string_view(messageType.fixValue()));
    }

    // Adds the metadata of a type; false when the type already has one.
    static bool registerImpl(const std::string& messageType, const ZVFixGroupMetaDataImpl& impl);
};
