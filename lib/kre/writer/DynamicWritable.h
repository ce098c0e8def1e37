#pragma once
// A record of named text fields assembled at run time and written to any
// writer as one object, the fields in the order their names were first
// added. Adding a name again replaces its value in place.
//
// Built and written by one thread; not locked.
#include <list>
#include <string>

#include <boost/function.hpp>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVManagedPointer.h>
#include <kre/writer/FieldNameValuePair.h>
#include <kre/writer/StrStreamWriter.h>
#include <kre/writer/Writer.h>

namespace kre::writer {

class DynamicWritable {
public:
    using FunctionType = boost::function<void(Writer&)>;
    using Callback = FunctionType;
    using FieldsType = QVHashMap<std::string, FunctionType, QVHash<std::string>>;
    using KeysType = std::list<std::string>;
    using Ptr = QVManagedPointer<DynamicWritable, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    explicit DynamicWritable(const std::string& name) : _name(name) {}

    template <class T>
    void addField(const FieldNameValuePairPtr<T>& field)
    {
        KRE_WRITER_ASSERT(field);
        FunctionType write = [field](Writer& w) { writeNVP<T>(w, field); };
        auto [it, inserted] = _fields.insert(typename FieldsType::value_type(field->_name, write));
        if (inserted)
            _keys.push_back(field->_name);
        else
            it->second = std::move(write);
    }

    // A name that is no field of the record writes nothing.
    void writeField(Writer& w, const std::string& name) const
    {
        const auto it = _fields.find(name);
        if (it != _fields.end() && it->second) it->second(w);
    }

    void write(Writer& w) const
    {
        w.startObject(_name);
        for (const std::string& key : _keys) writeField(w, key);
        w.endObject();
    }

    const std::string& name() const noexcept { return _name; }
    const KeysType& keys() const noexcept { return _keys; }

private:
    std::string _name;
    FieldsType _fields;
    KeysType _keys;
};

// Writes a shared record to the structured writer of a shared output writer.
// An empty writer raises Assertion "w_", an empty record "writable_".
void write(const StrStreamWriter::Ptr& w_, const DynamicWritable::Ptr& writable_);

}
