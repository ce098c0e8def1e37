#pragma once
// Fields of dynamic structures: the field enumeration of a structure, the
// creators of field values, and the declaration of one field.
//
// A field is declared, in the namespace that holds it, with
//   QORV_DYNAMIC_FIELD(Struct, NamespaceWord, name, Type)
// which defines the traits class Struct_nameTraits, the field constant `name`
// (its value is the field id) and the load-time registration of the field
// with the factory of Struct. NamespaceWord is the first part of the field's
// class name ("__" in it shows as ":"); __no_ns leaves the bare field name.
// The declaration may stand in a header that many units include: every unit
// registers the same field, and only the first registration counts.
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/EnumT.h>
#include <ZV/utility/core/TypedEnum.h>
#include <kre/qorv/core/DynamicFieldValueT.h>

namespace qorv {

template <class S>
class DynamicStruct;
template <class St>
class DynamicFieldFactory;

namespace QorvInternal {

// "__no_ns" gives the field name alone; any other namespace word has each
// "__" replaced by ":", from the left, and is followed by ":" and the name.
std::string createFieldClassName(const std::string& rawNamespace, const std::string& fieldName);

}

// The field enumeration of a structure St (a DynamicStruct): no names of its
// own; every field appends its class name, and the value is the field id.
template <class St>
struct DynamicFieldTraits {
    enum Enum { Invalid = -1 };
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap&) {}
};

template <class St>
class DynamicField : public kre::utility::EnumT<DynamicFieldTraits<St>> {
    using Base = kre::utility::EnumT<DynamicFieldTraits<St>>;

public:
    DynamicField() : Base() {}
    explicit DynamicField(int id) : Base(id) {}
    // Invalid when no field has that class name.
    explicit DynamicField(const std::string& name) : Base(name) {}
    DynamicField(int id, int enumType) noexcept : Base(id, enumType) {}
};

// Makes a new value of one field, holding its type's default value; the
// caller owns it.
template <class St>
class DynamicFieldCreator {
public:
    using Ptr = QVManagedPointer<DynamicFieldCreator, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    virtual ~DynamicFieldCreator() = default;
    virtual DynamicFieldValue* create() const = 0;
};

template <class St, class FieldTraits>
class DynamicFieldCreatorT : public DynamicFieldCreator<St> {
public:
    DynamicFieldValue* create() const override { return new DynamicFieldValueT<FieldTraits>(); }
};

} // namespace qorv

#define QORV_DYNAMIC_FIELD(Struct, NamespaceWord, name, Type)                                                      \
    struct Struct##_##name##Traits {                                                                             \
        using type = Type;                                                                                       \
        using struct_type = Struct;                                                                              \
        enum { serializable = 0, storage = 1 };                                                                  \
        static const std::string& className()                                                                    \
        {                                                                                                        \
            static const std::string text = ::qorv::QorvInternal::createFieldClassName(#NamespaceWord, #name);  \
            return text;                                                                                         \
        }                                                                                                        \
    };                                                                                                           \
    [[maybe_unused]] static const ::kre::utility::TypedEnum<Struct##_##name##Traits,                            \
                                                            ::qorv::DynamicField<::qorv::DynamicStruct<Struct>>> \
        name;                                                                                                    \
    [[maybe_unused]] static const bool _registerCreator_##name =                                                 \
        ::qorv::DynamicFieldFactory<::qorv::DynamicStruct<Struct>>::instance().registerCreator(name);            \
    [[maybe_unused]] static const bool _registerStruct_##name = false;
