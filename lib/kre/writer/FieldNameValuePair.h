#pragma once
// One named value of a writable record: written as a declared field (or a
// meta field) followed by the value.
#include <stdexcept>
#include <string>
#include <utility>

#include <QVBase/QVManagedPointer.h>
#include <kre/writer/Assertion.h>
#include <kre/writer/Writer.h>

namespace kre::writer {

template <class T>
class FieldNameValuePair;

template <class T>
using FieldNameValuePairPtr = QVManagedPointer<FieldNameValuePair<T>, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

template <class T>
class FieldNameValuePair {
public:
    using Ptr = FieldNameValuePairPtr<T>;

    FieldNameValuePair(std::string name, T value, bool meta)
        : _name(std::move(name)), _value(std::move(value)), _meta(meta)
    {
    }

    std::string _name;
    T _value;
    bool _meta;
};

// A new shared pair. `text` describes the value to the reader of the code
// and is not used. A null name is refused with std::logic_error before
// anything is allocated.
template <class T>
FieldNameValuePairPtr<T> makeFieldNameValuePairPtr(const T& value, bool meta, const char* name, const char* text)
{
    (void)text;
    if (name == nullptr) throw std::logic_error("basic_string: construction from null is not valid");
    return FieldNameValuePairPtr<T>(new FieldNameValuePair<T>(name, value, meta), QVExplicitInit());
}

// Declares the pair's field to the writer, then writes its value. An empty
// pointer raises Assertion "nvp_".
template <class T>
void writeNVP(Writer& w, const FieldNameValuePairPtr<T>& nvp_)
{
    KRE_WRITER_ASSERT(nvp_);
    if (nvp_->_meta)
        w.declareMetaField(nvp_->_name);
    else
        w.declareField(nvp_->_name);
    w.putValue(nvp_->_value);
}

}
