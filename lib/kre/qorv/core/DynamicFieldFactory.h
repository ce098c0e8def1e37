#pragma once
// Registry of the field creators of one dynamic structure type St (a
// DynamicStruct): by field id and by field class name. One per structure
// type, held as a QVSingleton. Fields register at load time, on the loading
// thread; afterwards the registry is only read, so it takes no lock.
#include <map>
#include <string>
#include <typeinfo>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVManagedPointer.h>
#include <QVBase/QVSingleton.h>
#include <ZV/utility/core/TypedEnum.h>
#include <kre/qorv/core/DynamicField.h>

namespace qorv {

namespace QorvInternal {

// Two field traits classes of one structure share a class name: writes the
// collision line to stderr and ends the process with status 1.
[[noreturn]] void exitOnFieldCollision(const std::string& fieldName, const char* registeredType, const char* newType,
                                       const char* file, int line);

}

template <class St>
class DynamicFieldFactory {
public:
    using Creator = DynamicFieldCreator<St>;
    using CreatorPtr = typename Creator::Ptr;
    using CreatorMap = std::map<int, CreatorPtr>;
    using NameCreatorMap = QVHashMap<std::string, CreatorPtr, QVHash<std::string>>;
    using field_type = DynamicField<St>;

    enum { NamedCreatorBuckets = 16 };

    DynamicFieldFactory() : _maxFieldID(0), _creators(), _namedCreators(NamedCreatorBuckets) {}

    // The name index goes first, then the id index; each drops its reference
    // on the creators, and the last reference deletes a creator.
    ~DynamicFieldFactory()
    {
        _namedCreators.clear();
        _creators.clear();
    }

    DynamicFieldFactory(const DynamicFieldFactory&) = delete;
    DynamicFieldFactory& operator=(const DynamicFieldFactory&) = delete;

    static DynamicFieldFactory& instance() { return QVSingleton<DynamicFieldFactory>::instance(); }

    // Registers the field's creator under its id and class name. A field
    // registered again (from another unit) changes nothing. Always true: a
    // class name that another field of St already holds ends the process.
    template <class FieldTraits>
    bool registerCreator(const kre::utility::TypedEnum<FieldTraits, field_type>&)
    {
        using FieldConstant = kre::utility::TypedEnum<FieldTraits, field_type>;
        const int id = FieldConstant::enumValue();
        if (id < 0 || _creators.find(id) != _creators.end()) return true;
        if (id > _maxFieldID) _maxFieldID = id;
        CreatorPtr creator(new DynamicFieldCreatorT<St, FieldTraits>, QVExplicitInit());
        const std::string& name = kre::utility::EnumBase::lookupString(id, field_type::enumType());
        CreatorPtr& named = _namedCreators[name];
        if (named && typeid(*named) != typeid(*creator))
            QorvInternal::exitOnFieldCollision(name, typeid(*named).name(), typeid(*creator).name(), __FILE__,
                                               __LINE__);
        named = creator;
        _creators[id] = creator;
        return true;
    }

    // Empty when no field has the id.
    CreatorPtr getCreator(int fieldId) const
    {
        const auto it = _creators.find(fieldId);
        return it == _creators.end() ? CreatorPtr() : it->second;
    }

    int maxFieldID() const noexcept { return _maxFieldID; }

    // Gives the record a value for every registered field it lacks, in
    // ascending id order; values it holds stay.
    void setAllFields(St& record) const
    {
        const int type = field_type::enumType();
        for (const auto& entry : _creators) {
            const field_type field(entry.first, type);
            if (field.isValid()) record.fieldValuePtr(field);
        }
    }

protected:
    int _maxFieldID;
    CreatorMap _creators;
    NameCreatorMap _namedCreators;
};

}
