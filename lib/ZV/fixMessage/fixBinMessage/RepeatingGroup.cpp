// The store of repeating groups: entries filed by count tag, in message order.
#include "RepeatingGroup.h"

namespace kre::fix::bin {

void TagValueGroup::addEntryByNoTag(int noTag, const RepeatingGroupEntryPtr& entry)
{
    if (!_groupsPtr) _groupsPtr.reset(new RepeatingGroupMap());
    (*_groupsPtr)[noTag].push_back(entry);
}

bool TagValueGroup::getEntriesByNoTag(int noTag, RepeatingGroupEntries& entries) const
{
    if (!_groupsPtr) return false;
    const auto it = _groupsPtr->find(noTag);
    if (it == _groupsPtr->end()) return false;
    entries = it->second;
    return true;
}

void TagValueGroup::clearEntriesByNoTag(int noTag)
{
    if (_groupsPtr) _groupsPtr->erase(noTag);
}

}
