#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTAggregator.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Tuple = WLTAdminMgrTraits::Tuple;
using Types = WLTAggregator::Types<Tuple, std::string>;
using WLTAggregator::Status;

// One entry per string; per slot 'v' answered (with the value "<entry>.<slot>"),
// 'x' failed, 'n' not present. An empty string is an entry without slots.
Types::AggList build(const std::vector<std::string>& entries)
{
    Types::AggList list;
    for (size_t e = 0; e < entries.size(); ++e) {
        list.push_back(Types::AggList::value_type(Tuple("cmd", QVAdminCommandArgList{}), {}));
        auto& slots = boost::get<1>(list.back());
        for (size_t s = 0; s < entries[e].size(); ++s) {
            WLTIOU<std::string> slot;
            switch (entries[e][s]) {
            case 'v':
                slot.close(std::to_string(e) + "." + std::to_string(s));
                break;
            case 'x':
                slot.setException();
                break;
            case 'n':
                slot.setCmdNotPresent();
                break;
            }
            slots.push_back(slot);
        }
    }
    return list;
}

// The flat list as words: the value, "!x" or "!n".
std::vector<std::string> words(const Types::ResultList& flat)
{
    std::vector<std::string> out;
    for (const WLTIOU<std::string>& slot : flat)
        out.push_back(slot.redeemable() ? slot.redeem() : slot.exception() ? "!x" : "!n");
    return out;
}

TEST(WLTAggregator, FlattenResultList)
{
    using namespace WLTAggregator;
    struct Case {
        std::vector<std::string> entries;
        Status allow;
        Status status;
        std::vector<std::string> flat;
    };
    const Case cases[] = {
        // Nothing dispatched, whatever is tolerated.
        {{}, NoFailure, DispatchError, {}},
        {{}, DispatchError, DispatchError, {}},
        {{}, RouteFailure, DispatchError, {}},
        {{}, IOUFailure, DispatchError, {}},
        {{}, CmdNotPresent, DispatchError, {}},
        // Every answer, entry by entry, slot by slot.
        {{"vv", "v"}, NoFailure, NoFailure, {"0.0", "0.1", "1.0"}},
        // A request that reached no handler.
        {{"", "vv"}, NoFailure, RouteFailure, {}},
        {{"", "vv"}, RouteFailure, NoFailure, {"1.0", "1.1"}},
        {{"v", ""}, IOUFailure, RouteFailure, {"0.0"}},
        // A failed slot.
        {{"vxv"}, NoFailure, IOUFailure, {"0.0"}},
        {{"vxv"}, IOUFailure, NoFailure, {"0.0", "!x", "0.2"}},
        {{"v", "vx"}, RouteFailure, IOUFailure, {"0.0", "1.0"}},
        // A handler without the command.
        {{"vnv"}, NoFailure, CmdNotPresent, {"0.0"}},
        {{"vnv"}, CmdNotPresent, NoFailure, {"0.0", "!n", "0.2"}},
        {{"vn", ""}, CmdNotPresent, RouteFailure, {"0.0", "!n"}},
        {{"nx"}, IOUFailure, CmdNotPresent, {}},
        {{"xn"}, CmdNotPresent, IOUFailure, {}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& e : c.entries) name += "[" + e + "]";
        SCOPED_TRACE(name + " allowing " + std::to_string(c.allow));
        const Types::AggList list = build(c.entries);
        Types::ResultList flat;
        EXPECT_EQ((flattenResultList<Tuple, std::string>(list, flat, c.allow)), c.status);
        EXPECT_EQ(words(flat), c.flat);
    }
}

// The flat list is appended to, never cleared; copies keep both parts of a pair.
TEST(WLTAggregator, FlattenAppendsCopies)
{
    using Pair = std::pair<bool, std::string>;
    using PairTypes = WLTAggregator::Types<Tuple, Pair>;
    PairTypes::AggList list;
    list.push_back(PairTypes::AggList::value_type(Tuple("disp_client_order", QVAdminCommandArgList{}), {}));
    WLTIOU<Pair> slot;
    slot.close(Pair(true, "found"));
    boost::get<1>(list.back()).push_back(slot);

    PairTypes::ResultList flat;
    WLTIOU<Pair> earlier;
    earlier.close(Pair(false, "earlier"));
    flat.push_back(earlier);
    EXPECT_EQ((WLTAggregator::flattenResultList<Tuple, Pair>(list, flat, WLTAggregator::NoFailure)),
              WLTAggregator::NoFailure);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat.front().redeem(), Pair(false, "earlier"));
    EXPECT_EQ(flat.back().redeem(), Pair(true, "found"));
    EXPECT_EQ(boost::get<1>(list.back()).front().redeem().second, "found");
}

} // namespace
