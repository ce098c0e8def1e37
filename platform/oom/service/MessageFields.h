#pragma once
// A request or report of the bus as its fields, in their order: binary FIX
// through its text form, text FIX as it stands. Each field is a tag of
// digits, "=", and the value up to the next SOH; anything else between two
// SOHs is passed over.
//
// One reader per thread: the message, the text and the field table are
// kept from one read to the next, so that a read makes no heap memory once
// they have grown to the messages' size.
#include <oom/Recovery.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kre::oom::service {

using FieldView = std::pair<int, std::string_view>;
using FieldViews = std::span<const FieldView>;

class FieldReader {
public:
    FieldReader();
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // The fields of the message's bytes; empty when none reads. The views
    // are into `data` or into the reader's text, until the next read.
    FieldViews read(const char* data, size_t len);

private:
    struct Scratch; // the message and its text form
    std::unique_ptr<Scratch> _scratch;
    std::vector<FieldView> _fields;
};

// Fields that own their values, for what is kept.
Fields owned(FieldViews views);

}
