// Attribute sets and property sets, without contexts.
#include <lbm/lbm.h>
#include <lbm/lbm_test.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OptionCase {
    const char* name;
    const char* value;
    bool accepted;
};

// Each source option's checks: what it takes and what it refuses.
TEST(BusOptions, SourceOptionValues)
{
    const OptionCase cases[] = {
        {"transport", "tcp", true},
        {"transport", "lbtrm", true},
        {"transport", "lbtipc", true},
        {"transport", "TCP", false},
        {"transport", "udp", false},
        {"ume_flight_size", "0", true},
        {"ume_flight_size", "4294967295", true},
        {"ume_flight_size", "4294967296", false},
        {"ume_flight_size", "-1", false},
        {"ume_flight_size", "", false},
        {"ume_store_name", "s1", true},
        {"ume_store_name", "s1:0:0", true},
        {"ume_store_name", "s1:7", true},
        {"ume_store_name", ":0:0", false},
        {"ume_store_name", "s1:x:0", false},
        {"ume_store_name", "s1:0:", false},
        {"ume_store_group", "0:3", true},
        {"ume_store_group", "0", false},
        {"transport_lbtrm_destination_port", "14401", true},
        {"transport_lbtrm_destination_port", "port", false},
        {"anything_else", "kept as text", true},
        {"", "x", false},
    };
    for (const auto& c : cases) {
        lbm_src_topic_attr_t* attr = nullptr;
        ASSERT_EQ(0, lbm_src_topic_attr_create(&attr));
        EXPECT_EQ(c.accepted ? 0 : -1, lbm_src_topic_attr_str_setopt(attr, c.name, c.value)) << c.name << "=" << c.value;
        if (!c.accepted) {
            EXPECT_EQ(LBM_EINVAL, lbm_errnum());
        }
        lbm_src_topic_attr_delete(attr);
    }
}

TEST(BusOptions, ContextTransportMustBeKnown)
{
    lbm_context_attr_t* attr = nullptr;
    ASSERT_EQ(0, lbm_context_attr_create(&attr));
    EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "bus_transport", "inproc"));
    EXPECT_EQ(-1, lbm_context_attr_str_setopt(attr, "bus_transport", "carrier-pigeon"));
    EXPECT_EQ(-1, lbm_context_attr_str_setopt(attr, "context_spin_before_sleep_usec", "soon"));
    EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "some_transport_url", "x://y"));
    lbm_context_attr_delete(attr);
}

// Binary options take their record's exact size; numeric ones an unsigned
// int; text options no bytes at all.
TEST(BusOptions, BinaryOptionsTakeTheirRecord)
{
    lbm_rcv_topic_attr_t* attr = nullptr;
    ASSERT_EQ(0, lbm_rcv_topic_attr_create(&attr));
    lbm_rcv_src_notification_func_t notify{};
    EXPECT_EQ(0, lbm_rcv_topic_attr_setopt(attr, "source_notification_function", &notify, sizeof notify));
    EXPECT_EQ(-1, lbm_rcv_topic_attr_setopt(attr, "source_notification_function", &notify, sizeof notify - 1));
    lbm_ume_rcv_recovery_info_ex_func_t recovery{};
    EXPECT_EQ(0,
              lbm_rcv_topic_attr_setopt(attr, "ume_recovery_sequence_number_info_function", &recovery, sizeof recovery));
    EXPECT_EQ(-1, lbm_rcv_topic_attr_str_setopt(attr, "source_notification_function", "0x1"));
    lbm_rcv_topic_attr_delete(attr);

    lbm_src_topic_attr_t* src = nullptr;
    ASSERT_EQ(0, lbm_src_topic_attr_create(&src));
    unsigned int flight = 77;
    EXPECT_EQ(0, lbm_src_topic_attr_setopt(src, "ume_flight_size", &flight, sizeof flight));
    EXPECT_EQ(-1, lbm_src_topic_attr_setopt(src, "transport", &flight, sizeof flight));
    lbm_ume_src_force_reclaim_func_t reclaim{};
    EXPECT_EQ(0, lbm_src_topic_attr_setopt(src, "ume_force_reclaim_function", &reclaim, sizeof reclaim));
    lbm_src_topic_attr_delete(src);

    lbm_wildcard_rcv_attr_t* w = nullptr;
    ASSERT_EQ(0, lbm_wildcard_rcv_attr_create(&w));
    lbm_wildcard_rcv_create_func_t create{};
    lbm_wildcard_rcv_delete_func_t remove{};
    EXPECT_EQ(0, lbm_wildcard_rcv_attr_setopt(w, "receiver_create_callback", &create, sizeof create));
    EXPECT_EQ(0, lbm_wildcard_rcv_attr_setopt(w, "receiver_delete_callback", &remove, sizeof remove));
    EXPECT_EQ(-1, lbm_wildcard_rcv_attr_setopt(w, "receiver_delete_callback", &create, sizeof create + 8));
    lbm_wildcard_rcv_attr_delete(w);
}

TEST(BusOptions, PropertiesByName)
{
    lbm_msg_properties_t* props = nullptr;
    ASSERT_EQ(0, lbm_msg_properties_create(&props));
    const int one = 1, two = 2;
    ASSERT_EQ(0, lbm_msg_properties_set(props, "msg_t", &one, LBM_MSG_PROPERTY_INT, 4));
    ASSERT_EQ(0, lbm_msg_properties_set(props, "msg_t", &two, LBM_MSG_PROPERTY_INT, 4)); // replaces
    EXPECT_EQ(-1, lbm_msg_properties_set(props, "wide", &two, LBM_MSG_PROPERTY_INT, 8));
    int value = 0, type = 0;
    size_t size = sizeof value;
    ASSERT_EQ(0, lbm_msg_properties_get(props, "msg_t", &value, &type, &size));
    EXPECT_EQ(2, value);
    EXPECT_EQ(LBM_MSG_PROPERTY_INT, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(-1, lbm_msg_properties_get(props, "other", &value, &type, &size));
    size = 2;
    EXPECT_EQ(-1, lbm_msg_properties_get(props, "msg_t", &value, &type, &size));
    lbm_msg_properties_delete(props);
}

TEST(BusOptions, NullHandlesAreRefused)
{
    EXPECT_EQ(-1, lbm_src_send(nullptr, "x", 1, 0));
    EXPECT_EQ(LBM_EINVAL, lbm_errnum());
    EXPECT_EQ(-1, lbm_msg_retain(nullptr));
    EXPECT_EQ(-1, lbm_context_create(nullptr, nullptr));
    EXPECT_EQ(-1, lbm_test_store_down(""));
}

}
