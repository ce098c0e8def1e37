#include <oom/service/StateStore.h>

#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kre::oom::service::Changes;
using kre::oom::service::Entry;
using kre::oom::service::OrderStates;
using kre::oom::service::Positions;
using kre::oom::service::StateStore;

// A closed id whose OrderVId tells which batch wrote it.
Entry closed(const std::string& uuid, std::uint32_t vid)
{
    Entry e;
    e.kind = Entry::Closed;
    e.topic = oomtest::RecoveryTopic;
    e.seq = vid;
    e.order.uuid = uuid;
    e.vid = vid;
    return e;
}

// Batches committed together: each entry and position is read back as the
// last batch that has it gave it.
TEST(StateStore, BatchesOfOneCommitReadBackAsTheLastOfEachGaveIt)
{
    struct Row {
        const char* name;
        std::vector<std::map<std::string, std::uint32_t>> batches; // id -> OrderVId
        std::map<std::string, std::uint32_t> stored;
    };
    const Row rows[] = {
        {"one batch", {{{"a", 1}, {"b", 1}}}, {{"a", 1}, {"b", 1}}},
        {"the same id in both", {{{"a", 1}, {"b", 1}}, {{"a", 2}}}, {{"a", 2}, {"b", 1}}},
        {"an id of the last only", {{{"a", 1}}, {{"c", 2}, {"a", 2}}}, {{"a", 2}, {"c", 2}}},
        {"not in the last", {{{"a", 1}}, {{"a", 2}}, {{"b", 3}}}, {{"a", 2}, {"b", 3}}},
        {"in the first and the last", {{{"a", 1}}, {{"b", 2}}, {{"a", 3}}}, {{"a", 3}, {"b", 2}}},
    };
    for (const Row& row : rows) {
        oomtest::TempFolder folder;
        std::string error;
        {
            StateStore store;
            OrderStates states;
            Positions positions;
            ASSERT_TRUE(store.open(folder.path(), states, positions, error)) << error;
            std::vector<Changes> batches(row.batches.size());
            for (size_t b = 0; b < batches.size(); ++b) {
                for (const auto& [uuid, vid] : row.batches[b]) batches[b].add(closed(uuid, vid));
                batches[b].positions["src"] = std::uint32_t(10 + b);
            }
            std::vector<const Changes*> all;
            for (const Changes& c : batches) all.push_back(&c);
            ASSERT_TRUE(store.commit(all, error)) << error;
        }
        StateStore store;
        OrderStates states;
        Positions positions;
        ASSERT_TRUE(store.open(folder.path(), states, positions, error)) << error;
        EXPECT_EQ(states.size(), row.stored.size()) << row.name;
        for (const auto& [uuid, vid] : row.stored) {
            const Entry* e = states.find(uuid);
            ASSERT_NE(e, nullptr) << row.name << " " << uuid;
            EXPECT_EQ(e->vid, vid) << row.name << " " << uuid;
            EXPECT_EQ(e->encode(), closed(uuid, vid).encode()) << row.name << " " << uuid;
        }
        EXPECT_EQ(positions["src"], std::uint32_t(10 + row.batches.size() - 1)) << row.name;
    }
}

}
