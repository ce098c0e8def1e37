#pragma once
// A line of the kind Base with the router's operations that a test does not
// exercise answered by stubs.
#include <rw/RWCString.h>

namespace kre::router::vumo::test {

template <class Base>
class StubLine : public Base {
public:
    using Base::Base;
    void setAdminManager(const typename Base::AdminMgrPtr&) override {}
    void connect() override {}
    bool send(const typename Base::MessagePtr&) override { return true; }
    const RWCString& type() const override { return _type; }
    RWCString address() const override { return this->name(); }
    unsigned long numMsgsPersisted() const override { return 0; }
    RWCString printStatus(const RWCString&) const override { return RWCString(); }

private:
    RWCString _type{"TestLine"};
};

}
