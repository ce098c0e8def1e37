#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include <ZV/utility/core/Regex.h>
#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

using kre::app::proc::Message;

// The bus's store error texts: "store N ...", with "(quorum lost)" when the
// source lost the majority of its stores. The match covers the whole text.
const kre::utility::Regex& storeErrorPattern()
{
    static const kre::utility::Regex re("^store ([0-9]+) .*(\\(quorum lost\\))?");
    return re;
}

// "a.b.c.d:port" becomes "host:port" when the address has a name; any other
// text, or an address without a name, stays as the bus gave it.
RWCString resolveStoreAddress(const char* storeAddress)
{
    const char* colon = std::strchr(storeAddress, ':');
    if (!colon) return RWCString(storeAddress);
    const std::string host(storeAddress, colon);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) return RWCString(storeAddress);
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr, 0, 0) != 0)
        return RWCString(storeAddress);
    return RWCString(std::string(name) + colon);
}

const char* stateText(FixRtrUMPSrcLine::StoreGroup::State state)
{
    using G = FixRtrUMPSrcLine::StoreGroup;
    switch (state) {
    case G::AllDown: return "all down]";
    case G::MajorityDown: return "majority down]";
    case G::MajorityUp: return "majority up]";
    case G::AllUp: return "all up]";
    }
    return "]";
}

}

RWCString FixRtrUMPSrcLine::Store::address() const
{
    const SharedText::Ptr text = _address.load();
    return text ? *text : RWCString();
}

void FixRtrUMPSrcLine::Store::setAddress(const RWCString& address)
{
    _address.exchange(address.isNull() ? SharedText::Ptr() : std::make_shared<const RWCString>(address));
}

size_t FixRtrUMPSrcLine::StoreGroup::sizeUp() const noexcept
{
    return static_cast<size_t>(std::count_if(_stores.begin(), _stores.end(), isStoreUp));
}

bool FixRtrUMPSrcLine::StoreGroup::updateState()
{
    const size_t n = size();
    const size_t u = sizeUp();
    State next = MajorityDown;
    if (n == 0 || u == 0)
        next = AllDown;
    else if (u == n)
        next = AllUp;
    else if (u > n / 2)
        next = MajorityUp;
    if (next == state()) return false;
    _state.store(next, std::memory_order_relaxed);
    return true;
}

void FixRtrUMPSrcLine::StoreGroups::addStore(const RWCString& groupName, const RWCString& name)
{
    _stores.push_back(StorePtr(new Store(static_cast<std::uint32_t>(_stores.size()), 0, name), QVExplicitInit()));
    if (_groups.empty()) _groups.resize(1);
    if (!_groups[0]) _groups[0] = StoreGroupPtr(new StoreGroup(groupName), QVExplicitInit());
    _groups[0]->_stores.push_back(_stores.back());
}

void FixRtrUMPSrcLine::StoreGroups::updateState()
{
    if (_groups.empty()) {
        QV_LOG(QVLog::Error) << "Fatal: store groups count == 0" << QVLog::send;
        _lastState.store(state(), std::memory_order_relaxed);
        _state.store(Serving, std::memory_order_relaxed);
        return;
    }
    State next = Suspended;
    if (std::any_of(_groups.begin(), _groups.end(), isGroupAllUp))
        next = All;
    else if (std::any_of(_groups.begin(), _groups.end(), isGroupMajorityUp))
        next = Serving;
    _lastState.store(state(), std::memory_order_relaxed);
    _state.store(next, std::memory_order_relaxed);
}

bool FixRtrUMPSrcLine::StoreGroups::markUp(std::uint32_t storeIndex, const char* storeAddress)
{
    if (storeIndex >= _stores.size()) {
        QV_LOG(QVLog::Error) << "Cannot update store state, incorrect store index: " << storeIndex << QVLog::send;
        return false;
    }
    Store& store = *_stores[storeIndex];
    if (store.state() == Store::Up) return false;
    store.setState(Store::Up);
    store.setAddress(resolveStoreAddress(storeAddress ? storeAddress : ""));

    if (!_groups[store.group()]->updateState()) return false;
    updateState();
    const State now = state();
    publishAlert(now == All ? Message::Cleared : now == Serving ? Message::Major : Message::Critical, store);
    return true;
}

bool FixRtrUMPSrcLine::StoreGroups::markDown(const char* lbmErrorMsg, bool logMsg, const char* topic)
{
    const std::string text = lbmErrorMsg ? lbmErrorMsg : "";
    const char* topicText = topic ? topic : "";
    if (!storeErrorPattern().match(text)) {
        QV_LOG(QVLog::Error) << "Cannot parse LBM registration error message: " << text << " on the topic "
                             << topicText << QVLog::send;
        return true;
    }
    // The whole match makes the text "store " digits " ...".
    const size_t first = std::strlen("store ");
    const size_t digits = text.find_first_not_of("0123456789", first) - first;
    unsigned long index = 0;
    if (digits == 0
        || !kre::utility::convertFromString<unsigned long>(text.data() + first, static_cast<int>(digits), index)
        || index >= _stores.size()) {
        QV_LOG(QVLog::Error) << "Cannot parse LBM registration error, incorrect store index: " << text
                             << " on the topic " << topicText << QVLog::send;
        return true;
    }
    Store& store = *_stores[index];
    if (store.state() == Store::Down) return false;
    store.setState(Store::Down);
    if (logMsg)
        QV_LOG(QVLog::Error) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE with error message '" << text
                             << "' for topic " << topicText << QVLog::send;
    const bool changed = _groups[store.group()]->updateState();
    if (changed) updateState();
    store.setAddress(RWCString());
    publishAlert(state() == Suspended ? Message::Critical : Message::Major, store);
    return changed;
}

void FixRtrUMPSrcLine::StoreGroups::publishAlert(Message::Severity severity, const Store& store) const
{
    const std::string& group = _groups[store.group()]->groupName().std();
    std::string text = "stores [";
    for (size_t i = 0; i < _stores.size(); ++i) {
        if (i) text += ' ';
        text += _stores[i]->name().std();
        text += isStoreUp(_stores[i]) ? ":up" : ":down";
    }
    text += "] of the group [" + group + "]";
    TopicAlertInfo::publish(severity, "UMPStore~" + group + ".", text);
}

RWCString FixRtrUMPSrcLine::StoreGroups::toString() const
{
    if (_groups.empty()) return RWCString("N/A");
    std::string out = state() == Suspended ? "suspended:" : "serving:";
    for (const StoreGroupPtr& group : _groups) {
        out += " store group[" + group->groupName().std() + "] state[";
        out += stateText(group->state());
        for (const StorePtr& store : group->stores()) {
            out += " - store[" + store->name().std();
            const RWCString address = store->address();
            if (!address.isNull()) out += "(" + address.std() + ")";
            out += isStoreUp(store) ? "] state[up]" : "] state[down]";
        }
        out += ';';
    }
    return RWCString(std::move(out));
}

bool isGroupAllUp(const FixRtrUMPSrcLine::StoreGroupPtr& group)
{
    return group->state() == FixRtrUMPSrcLine::StoreGroup::AllUp;
}

bool isGroupMajorityUp(const FixRtrUMPSrcLine::StoreGroupPtr& group)
{
    return group->state() == FixRtrUMPSrcLine::StoreGroup::MajorityUp;
}

bool isStoreUp(const FixRtrUMPSrcLine::StorePtr& store)
{
    return store->state() == FixRtrUMPSrcLine::Store::Up;
}

RWCString FixRtrUMPSrcLine::dumpStoreState() const
{
    return _storeGroups->toString();
}

}
