#pragma once
// Dispatchers and thread environments of the dispatcher tests.
#include "EventTestSupport.h"

#include <kre/kreApp/core/EventDispatcherCommon.h>

#include <deque>
#include <mutex>
#include <vector>

namespace evtest {

class TestDispatcher : public kre::app::core::EventDispatcherCommon {
public:
    explicit TestDispatcher(const char* name) : _name(name) {}
    void dispatchEvent(kre::app::core::EventPtr&) override {}
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    bool recoverPersistedEvent(QVMemoryBufferIBinStream& stream, unsigned int seqnum) override
    {
        recovered.push_back(seqnum);
        if (onRecover) return onRecover(stream, seqnum);
        return true;
    }
    std::vector<unsigned> recovered;
    std::function<bool(QVMemoryBufferIBinStream&, unsigned)> onRecover;

private:
    RWCString _name;
};

class TrivialEnv : public kre::app::core::ThreadEnvironment {
public:
    bool isTrivial() const override { return true; }
    bool enqueue(const RWFunctor0&, const kre::app::core::EventPriority&, int) override { return false; }
};

// Keeps what is queued until the test runs it.
class HeldEnv : public kre::app::core::ThreadEnvironment {
public:
    bool isTrivial() const override { return false; }
    bool enqueue(const RWFunctor0& f, const kre::app::core::EventPriority& p, int handlerId) override
    {
        if (refuse) return false;
        queued.push_back(f);
        priorities.push_back(p.value());
        handlerIds.push_back(handlerId);
        return true;
    }
    void runAll()
    {
        while (!queued.empty()) {
            RWFunctor0 f = queued.front();
            queued.pop_front();
            f();
        }
    }
    std::deque<RWFunctor0> queued;
    std::vector<int> priorities;
    std::vector<int> handlerIds;
    bool refuse = false;
};

} // namespace evtest
