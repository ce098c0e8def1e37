#pragma once
// The abstract interface of a dynamic record. Holders reach it through a
// shared pointer and delete it through its virtual destructor.
namespace qorv {

class DynamicStructInterface {
public:
    virtual ~DynamicStructInterface() = default;
};

} // namespace qorv
