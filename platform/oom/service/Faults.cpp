#include <oom/service/Faults.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace kre::oom::service {

namespace {

const std::pair<const char*, Fault::Kind> Names[] = {
    {"no-market-id", Fault::NoMarketId},       {"no-product", Fault::NoProduct},
    {"bad-uuid", Fault::BadUuid},              {"bad-closed-uuid", Fault::BadClosedUuid},
    {"closed-and-live", Fault::ClosedAndLive}, {"target-without-vid", Fault::TargetWithoutVid},
    {"gap", Fault::Gap},                       {"count-mismatch", Fault::CountMismatch},
    {"protocol", Fault::Protocol},
};

bool has(const std::vector<Fault>& faults, Fault::Kind kind)
{
    return std::any_of(faults.begin(), faults.end(), [kind](const Fault& f) { return f.kind == kind; });
}

void erase(Fields& fields, int tag)
{
    fields.erase(std::remove_if(fields.begin(), fields.end(), [tag](const auto& f) { return f.first == tag; }),
                 fields.end());
}

}

bool Faults::parse(const std::string& text, std::string& error)
{
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ';');) {
        if (item.empty()) continue;
        const size_t eq = item.rfind('=');
        if (eq == std::string::npos || eq == 0) {
            error = "fault {" + item + "} is not TOPIC=FAULT";
            return false;
        }
        const std::string topic = item.substr(0, eq), what = item.substr(eq + 1);
        Fault f{Fault::Code};
        const size_t colon = what.find(':');
        const std::string name = what.substr(0, colon);
        if (name == "code" || name == "delay") {
            char* end = nullptr;
            const std::string arg = colon == std::string::npos ? "" : what.substr(colon + 1);
            f.value = std::strtoul(arg.c_str(), &end, 10);
            if (arg.empty() || *end) {
                error = "fault {" + item + "} needs a number";
                return false;
            }
            f.kind = name == "code" ? Fault::Code : Fault::Delay;
        } else {
            auto it = std::find_if(std::begin(Names), std::end(Names), [&](const auto& n) { return name == n.first; });
            if (it == std::end(Names) || colon != std::string::npos) {
                error = "unknown fault {" + what + "}";
                return false;
            }
            f.kind = it->second;
        }
        _byTopic[topic].push_back(f);
    }
    return true;
}

const std::vector<Fault>* Faults::of(const std::string& topic) const
{
    auto it = _byTopic.find(topic);
    return it == _byTopic.end() ? nullptr : &it->second;
}

void damageOrders(const std::vector<Fault>& faults, std::vector<wire::Order>& orders,
                  std::vector<std::pair<std::string, std::uint32_t>>& closed)
{
    if (has(faults, Fault::BadClosedUuid)) closed.emplace_back("not-a-uuid", 1);
    if (has(faults, Fault::TargetWithoutVid))
        for (wire::Order& o : orders)
            if (!o.fields[Target].empty()) {
                erase(o.fields[Target], 10916);
                break;
            }
    if (orders.empty()) return;
    wire::Order& first = orders.front();
    if (has(faults, Fault::ClosedAndLive)) closed.emplace_back(first.uuid, 1);
    if (has(faults, Fault::NoMarketId)) erase(first.fields[Current], 7319);
    if (has(faults, Fault::NoProduct))
        for (auto& f : first.fields[Current])
            if (f.first == 7319) f.second = "NO.SUCH.PRODUCT";
    if (has(faults, Fault::BadUuid)) first.uuid = "not-a-uuid";
}

void damageResponses(const std::vector<Fault>& faults, std::vector<std::string>& responses)
{
    // Header: magic (4), version (2), kind (1), number (4).
    if (has(faults, Fault::Protocol))
        for (std::string& r : responses) r[4] = static_cast<char>(wire::Version + 1);
    if (has(faults, Fault::Gap) && responses.size() > 1) responses.front()[7] = static_cast<char>(responses.front()[7] + 1);
    if (has(faults, Fault::CountMismatch)) {
        std::string& end = responses.back(); // code, chunks, orders, closed
        end[11 + 8] = static_cast<char>(end[11 + 8] + 1);
    }
}

}
