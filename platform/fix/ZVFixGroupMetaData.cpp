#include <fix/ZVFixGroupMetaData.h>

#include <functional>

ZVFixRepeatingGroupMetaData::ZVFixRepeatingGroupMetaData(int noTag, int firstTag, std::string entryMessageType,
                                                         bool isStandard)
    : _info{firstTag, noTag, isStandard, false, std::to_string(noTag)}, _entryMessageType(std::move(entryMessageType))
{
}

ZVFixGroupMetaDataImpl::ZVFixGroupMetaDataImpl(const std::vector<int>& attributes, bool onlyAttributes)
    : _onlyAttributes(onlyAttributes)
{
    for (int tag : attributes) {
        if (isAttribute(tag) || tag < 1) continue;
        _attributeList.push_back(tag);
        if (tag < BitSetSize)
            _smallAttributes.set(static_cast<size_t>(tag));
        else
            _largeAttributes.insert(tag);
    }
}

bool ZVFixGroupMetaDataImpl::addRepeatingGroup(const ZVFixRepeatingGroupMetaData& group)
{
    if (_groups.count(group.firstTag()) != 0 || _firstTagByNoTag.count(group.noTag()) != 0) return false;
    _groups.emplace(group.firstTag(), group);
    _firstTagByNoTag.emplace(group.noTag(), group.firstTag());
    return true;
}

const ZVFixRepeatingGroupMetaData* ZVFixGroupMetaDataImpl::getRepeatingGroupMetaData(int firstTag) const
{
    auto it = _groups.find(firstTag);
    return it == _groups.end() ? nullptr : &it->second;
}

const ZVFixRepeatingGroupMetaData* ZVFixGroupMetaDataImpl::getRepeatingGroupMetaDataByNoTag(int noTag) const
{
    auto it = _firstTagByNoTag.find(noTag);
    return it == _firstTagByNoTag.end() ? nullptr : getRepeatingGroupMetaData(it->second);
}

bool ZVFixGroupMetaDataImpl::isAttribute(int tag) const
{
    if (tag < 1) return false;
    if (tag < BitSetSize) return _smallAttributes.test(static_cast<size_t>(tag));
    return _largeAttributes.count(tag) != 0;
}

namespace {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

using Registry =
    std::unordered_map<std::string, std::unique_ptr<ZVFixGroupMetaDataImpl>, StringHash, std::equal_to<>>;

void add(Registry& r, const std::string& type, const std::vector<int>& attributes, bool onlyAttributes,
         const std::vector<ZVFixRepeatingGroupMetaData>& groups)
{
    auto impl = std::make_unique<ZVFixGroupMetaDataImpl>(attributes, onlyAttributes);
    for (const auto& g : groups) impl->addRepeatingGroup(g);
    r.emplace(type, std::move(impl));
}

// Message types by their MsgType values; entry types by the system's own
// values for them. Every group here has its count field first.
void addStandardGroups(Registry& r)
{
    const ZVFixRepeatingGroupMetaData allocs(78, 79, "UOAE");
    const ZVFixRepeatingGroupMetaData sessions(386, 336, "UOSE");
    const ZVFixRepeatingGroupMetaData parties(453, 448, "UPE");
    const ZVFixRepeatingGroupMetaData partySubIDs(802, 523, "UPSIDE");
    const ZVFixRepeatingGroupMetaData contraBrokers(382, 375, "CBE");

    add(r, "D", {}, false, {allocs, sessions, parties});                   // OrderSingle
    add(r, "G", {}, false, {allocs, sessions, parties});                   // OrderReplaceRequest
    add(r, "8", {}, false, {contraBrokers, parties});                      // ExecutionReport
    add(r, "V", {}, false, {{267, 269, "UMDTE"}, {146, 55, "UMDRIE"}});    // MktDataRequest
    add(r, "W", {}, false, {{268, 269, "UMDSE"}});                         // MktDataSnapshot
    add(r, "X", {}, false, {{268, 279, "UMDE"}});                          // MktDataIncrement
    add(r, "B", {}, false, {{33, 58, "UTE"}});                             // News

    add(r, "UOAE", {79, 467, 80}, true, {});
    add(r, "UOSE", {336, 625}, true, {});
    add(r, "UPE", {448, 447, 452}, true, {partySubIDs});
    add(r, "UPSIDE", {523, 803}, true, {});
    add(r, "CBE", {375, 337, 437, 438, 655}, true, {});
    add(r, "UMDTE", {269}, true, {});
    add(r, "UMDRIE", {55, 65, 48, 22, 207}, true, {});
    add(r, "UMDSE", {269, 270, 15, 271, 272, 273, 274, 275, 276, 277, 282, 283, 284, 290, 58}, true, {});
    add(r, "UMDE", {279, 285, 269, 278, 280, 55, 65, 48, 22, 207, 270, 15, 271, 272, 273, 274, 275, 276, 277, 282,
                    283, 284, 286, 290, 58},
        true, {});
    add(r, "UTE", {58, 354, 355}, true, {});
}

Registry& registry()
{
    static Registry r = [] {
        Registry built;
        addStandardGroups(built);
        return built;
    }();
    return r;
}

}

const ZVFixGroupMetaDataImpl* ZVFixGroupMetaData::lookupImpl(std::string_view messageType)
{
    const Registry& r = registry();
    auto it = r.find(messageType);
    return it == r.end() ? nullptr : it->second.get();
}

bool ZVFixGroupMetaData::registerImpl(const std::string& messageType, const ZVFixGroupMetaDataImpl& impl)
{
    return registry().emplace(messageType, std::make_unique<ZVFixGroupMetaDataImpl>(impl)).second;
}
