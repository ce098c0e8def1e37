#pragma once
// A receiver of one topic on a bus context of its own, for tests: keeps the
// length, the "msg_t" property and the bytes of every data message it gets.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <fixrtr/UMPContext.h>
#include <lbm/lbm.h>

namespace kre::router::vumo::test {

// A message as the receiver got it.
struct ControlReceived {
    size_t length;
    int msgType;  // -100 without the property
    std::string data;
};

class ControlListener {
public:
    explicit ControlListener(const char* topic, const char* domain = "east") : _ctx("listener", domain, "", {})
    {
        lbm_topic_t* t = nullptr;
        lbm_rcv_topic_lookup(&t, _ctx.getLbmCtx(), topic, nullptr);
        lbm_rcv_create(&_rcv, _ctx.getLbmCtx(), t, &ControlListener::onMsg, this, nullptr);
    }
    ~ControlListener() { lbm_rcv_delete(_rcv); }
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;

    // Waits for that many messages.
    std::vector<ControlReceived> await(size_t n)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] { return _got.size() >= n; });
        return _got;
    }
    // Waits for a message of that type.
    std::vector<ControlReceived> awaitType(int type)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] {
            return std::any_of(_got.begin(), _got.end(), [&](const ControlReceived& r) { return r.msgType == type; });
        });
        return _got;
    }

private:
    static int onMsg(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type != LBM_MSG_DATA) return 0;
        auto* self = static_cast<ControlListener*>(clientd);
        int value = -100;
        if (msg->properties != nullptr) {
            int type = 0;
            size_t size = sizeof(value);
            lbm_msg_properties_get(msg->properties, "msg_t", &value, &type, &size);
        }
        std::lock_guard<std::mutex> g(self->_lock);
        self->_got.push_back({msg->len, value, std::string(msg->data, msg->len)});
        self->_cv.notify_all();
        return 0;
    }

    UMPContext _ctx;
    lbm_rcv_t* _rcv = nullptr;
    std::mutex _lock;
    std::condition_variable _cv;
    std::vector<ControlReceived> _got;
};

} // namespace kre::router::vumo::test
