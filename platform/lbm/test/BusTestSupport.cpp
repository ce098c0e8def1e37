#include "BusTestSupport.h"

namespace lbmtest {

int sourceEvents(lbm_src_t*, int event, void* ed, void* clientd)
{
    auto& record = *static_cast<Record*>(clientd);
    InCallback running(record);
    Seen s;
    s.code = event;
    switch (event) {
    case LBM_SRC_EVENT_CONNECT:
    case LBM_SRC_EVENT_DISCONNECT:
    case LBM_SRC_EVENT_UME_REGISTRATION_ERROR:
    case LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE:
        if (ed) s.text = static_cast<const char*>(ed);
        break;
    case LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX: {
        auto* r = static_cast<lbm_src_event_ume_registration_ex_t*>(ed);
        s.seq = r->sequence_number;
        s.flags = r->flags;
        s.state = r->store_index;
        s.text = r->store;
        break;
    }
    case LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX: {
        auto* r = static_cast<lbm_src_event_ume_registration_complete_ex_t*>(ed);
        s.seq = r->sequence_number;
        s.flags = r->flags;
        break;
    }
    case LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX:
    case LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX: {
        auto* a = static_cast<lbm_src_event_ume_ack_ex_info_t*>(ed);
        s.seq = a->sequence_number;
        s.flags = a->flags;
        s.clientd = a->msg_clientd;
        s.text = a->store ? a->store : "";
        s.state = a->store_index;
        break;
    }
    case LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION: {
        auto* n = static_cast<lbm_src_event_flight_size_notification_t*>(ed);
        s.state = n->state;
        s.flags = n->type;
        break;
    }
    default: break;
    }
    record.add(std::move(s));
    return 0;
}

int receivedMessages(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    auto& record = *static_cast<Record*>(clientd);
    InCallback running(record);
    Seen s;
    s.code = msg->type;
    s.seq = msg->sequence_number;
    s.flags = msg->flags;
    s.source = msg->source;
    s.topic = msg->topic_name;
    s.clientd = msg->source_clientd;
    s.hasProperties = msg->properties != nullptr;
    if (msg->type == LBM_MSG_UME_REGISTRATION_SUCCESS_EX) {
        auto* r = reinterpret_cast<const lbm_msg_ume_registration_ex_t*>(msg->data);
        s.text = r->store;
        s.state = r->store_index;
        s.flags = r->flags;
    } else if (msg->type != LBM_MSG_UME_REGISTRATION_COMPLETE_EX && msg->data) {
        s.text.assign(msg->data, msg->len);
    }
    record.add(std::move(s));
    return 0;
}

}
