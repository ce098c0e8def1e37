#pragma once
// A dynamic record of structure type S: one value slot per field registered
// for S, indexed by field id. A record class derives from DynamicStruct with
// itself as S and adds no members. Values are created only when a field is
// first set or asked for with creation.
//
// Fields register at load time, so records are built only after that: the
// slot count is fixed at construction. By-name operations look the class
// name up in the field enumeration (exact match); an unknown name, like an
// unset field for the reading operations, answers false or empty.
//
// No lock: a record is used by one thread at a time.
#include <memory>
#include <set>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <kre/qorv/core/DynamicField.h>
#include <kre/qorv/core/DynamicFieldFactory.h>
#include <kre/qorv/core/DynamicFieldValueT.h>
#include <kre/qorv/core/DynamicStructInterface.h>
#include <kre/qorv/core/StringTree.h>

namespace qorv {

namespace QorvInternal {

// Logs, at Error, an initialisation from XML addressed to no field.
void logInvalidField(const std::string& name, const char* file, int line);

}

template <class S>
class DynamicStruct : public DynamicStructInterface {
public:
    using traits_type = S;
    using struct_type = DynamicStruct<S>;
    using field_type = DynamicField<struct_type>;
    using Factory = DynamicFieldFactory<struct_type>;
    using Ptr = QVManagedPointer<S, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using NonNullFields = std::set<int>;
    using NonNullFieldsPtr = QVManagedPointer<NonNullFields, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    enum { serializable = 0, set_all_fields = 0, storage = 1, non_null_fields_iterator = 0 };

    DynamicStruct() : _maxFields(Factory::instance().maxFieldID() + 1), _fields(new ValuePtr[_maxFields]) {}

    ~DynamicStruct() override
    {
        for (int i = _maxFields - 1; i >= 0; --i) _fields[i].unset();
    }

    DynamicStruct(const DynamicStruct&) = delete;
    DynamicStruct& operator=(const DynamicStruct&) = delete;

    // Typed access: the field's value, created with its default when unset,
    // for the caller to read and change in place. The reference holds while
    // the value stays in its slot.
    template <class FieldTraits>
    typename FieldTraits::type& field(const kre::utility::TypedEnum<FieldTraits, field_type>& constant)
    {
        ValuePtr& slot = _fields[constant.value()];
        if (!slot) slot = ValuePtr(new DynamicFieldValueT<FieldTraits>(), QVExplicitInit());
        return static_cast<DynamicFieldValueT<FieldTraits>*>(slot.get())->value;
    }

    // The field's value, created by its creator when unset; empty when the
    // field has no creator.
    ValuePtr fieldValuePtr(const field_type& field)
    {
        const int id = slotOf(field);
        if (id < 0) return ValuePtr();
        ValuePtr& slot = _fields[id];
        if (!slot) {
            if (const auto creator = Factory::instance().getCreator(id)) {
                std::unique_ptr<DynamicFieldValue> made(creator->create());
                slot = ValuePtr(made.get(), QVExplicitInit());
                made.release();
            }
        }
        return slot;
    }

    void setAllFields() override { Factory::instance().setAllFields(*this); }

    ValuePtr getValue(const std::string& name) const override { return getValue(byName(name)); }
    ValuePtr getValue(const field_type& field) const
    {
        const int id = slotOf(field);
        return id < 0 ? ValuePtr() : _fields[id];
    }

    ValuePtr getOrCreateValue(const std::string& name) override { return getOrCreateValue(byName(name)); }
    ValuePtr getOrCreateValue(const field_type& field) { return fieldValuePtr(field); }

    bool getAsString(const std::string& name, std::string& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsString(byName(name), out, args);
    }
    bool getAsString(const field_type& field, std::string& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asString(out, args);
    }
    bool getAsBool(const std::string& name, bool& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsBool(byName(name), out, args);
    }
    bool getAsBool(const field_type& field, bool& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asBool(out, args);
    }
    bool getAsInt(const std::string& name, int& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsInt(byName(name), out, args);
    }
    bool getAsInt(const field_type& field, int& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asInt(out, args);
    }
    bool getAsDouble(const std::string& name, double& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsDouble(byName(name), out, args);
    }
    bool getAsDouble(const field_type& field, double& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asDouble(out, args);
    }
    bool getAsDate(const std::string& name, RWDate& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsDate(byName(name), out, args);
    }
    bool getAsDate(const field_type& field, RWDate& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asDate(out, args);
    }
    bool getAsTime(const std::string& name, RWTime& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsTime(byName(name), out, args);
    }
    bool getAsTime(const field_type& field, RWTime& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asTime(out, args);
    }
    bool getAsDateTime(const std::string& name, RWDateTime& out, const TypeConverterArgs* args = nullptr) const override
    {
        return getAsDateTime(byName(name), out, args);
    }
    bool getAsDateTime(const field_type& field, RWDateTime& out, const TypeConverterArgs* args = nullptr) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asDateTime(out, args);
    }

    bool setFromString(const std::string& name, const std::string& text) override
    {
        return setFromString(byName(name), text);
    }
    bool setFromString(const field_type& field, const std::string& text)
    {
        const ValuePtr v = fieldValuePtr(field);
        return v && v->setFromString(text);
    }

    bool initializeField(const std::string& name, const QVHDOMElement& element) override
    {
        const field_type field = byName(name);
        if (slotOf(field) < 0) {
            QorvInternal::logInvalidField(name, __FILE__, __LINE__);
            return false;
        }
        return initializeField(field, element);
    }
    bool initializeField(const field_type& field, const QVHDOMElement& element)
    {
        const ValuePtr v = fieldValuePtr(field);
        return v && v->initialize(element);
    }

    bool remove(const std::string& name) override { return remove(byName(name)); }
    bool remove(const field_type& field)
    {
        const int id = slotOf(field);
        if (id < 0 || !_fields[id]) return false;
        _fields[id].unset();
        return true;
    }

    void removeAll() override
    {
        for (int i = 0; i < _maxFields; ++i) _fields[i].unset();
    }

    bool has(const std::string& name) const override { return has(byName(name)); }
    bool has(const field_type& field) const
    {
        const int id = slotOf(field);
        return id >= 0 && _fields[id];
    }

    void asStringMap(StringMap& out, const TypeConverterArgs* args = nullptr) const override
    {
        for (int i = 0; i < _maxFields; ++i) {
            if (!_fields[i]) continue;
            std::string text;
            _fields[i]->asString(text, args);
            out.insert(StringMap::value_type(className(i), text));
        }
    }

    bool fieldAsStringTree(const std::string& name, NodeHandle& tree) const override
    {
        return fieldAsStringTree(byName(name), tree);
    }
    bool fieldAsStringTree(const field_type& field, NodeHandle& tree) const
    {
        const ValuePtr v = getValue(field);
        return v && v->asStringTree(tree);
    }

    void asStringTree(NodeHandle& tree) const override
    {
        ListNode& list = tree.newList();
        for (int i = 0; i < _maxFields; ++i) {
            if (_fields[i]) _fields[i]->asStringTree(list.newNode(className(i)));
        }
    }

    int maxFields() const noexcept { return _maxFields; }

protected:
    static field_type byName(const std::string& name) { return field_type(name); }
    static const std::string& className(int id)
    {
        return kre::utility::EnumBase::lookupString(id, field_type::enumType());
    }
    // The slot of a registered field, or -1; a field registered after this
    // record was built has no slot here.
    int slotOf(const field_type& field) const noexcept
    {
        const int id = field.value();
        return field.isValid() && id < _maxFields ? id : -1;
    }

    int _maxFields;
    std::unique_ptr<ValuePtr[]> _fields;
    NonNullFieldsPtr _nonNullFieldsPtr;
};

} // namespace qorv
