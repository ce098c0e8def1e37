#pragma once
// The abstract interface of a dynamic record: fields addressed by their
// class name, read and converted, set from text or XML, removed, mapped and
// rendered. Holders reach a record through Ptr and delete it through its
// virtual destructor.
//
// DynamicStruct<S> implements every operation. The defaults here answer as
// for a record without fields (false, empty, nothing done), so that a
// holder-side stand-in need only be destructible.
#include <map>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <kre/qorv/core/DynamicFieldValue.h>
#include <kre/qorv/core/DynamicStructEnumTraits.h>

namespace qorv {

class DynamicStructInterface {
public:
    using StringMap = std::map<std::string, std::string>;
    using Ptr = QVManagedPointer<DynamicStructInterface, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using ValuePtr = DynamicFieldValue::Ptr;

    virtual ~DynamicStructInterface() = 0;

    virtual const DynamicStructType& type() const;
    virtual void setAllFields();
    // Empty when the field is not set.
    virtual ValuePtr getValue(const std::string& name) const;
    // Creates the field's value when it is not set.
    virtual ValuePtr getOrCreateValue(const std::string& name);
    virtual bool getAsString(const std::string& name, std::string& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsBool(const std::string& name, bool& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsInt(const std::string& name, int& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsDouble(const std::string& name, double& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsDate(const std::string& name, RWDate& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsTime(const std::string& name, RWTime& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool getAsDateTime(const std::string& name, RWDateTime& out,
                               const TypeConverterArgs* args = nullptr) const;
    virtual bool setFromString(const std::string& name, const std::string& text);
    // Records are filled field by field: always false.
    virtual bool initialize(const QVHDOMElement& element);
    virtual bool initializeField(const std::string& name, const QVHDOMElement& element);
    virtual bool remove(const std::string& name);
    virtual void removeAll();
    virtual bool has(const std::string& name) const;
    // No record has a serialised form: all four answer false.
    virtual bool streamOut(kre::utility::BinOMemoryStream<8192>& out) const;
    virtual bool streamIn(QVMemoryBufferIBinStream& in);
    virtual bool archiveOut(kre::archiver::Archive& archive) const;
    virtual bool archiveIn(kre::archiver::Archive& archive);
    virtual bool isSerializable() const;
    virtual bool isRegistered() const;
    // Adds (class name, text) for every set field; names already in `out`
    // keep their text.
    virtual void asStringMap(StringMap& out, const TypeConverterArgs* args = nullptr) const;
    virtual bool fieldAsStringTree(const std::string& name, NodeHandle& tree) const;
    // A list node with one child per set field, named by its class name.
    virtual void asStringTree(NodeHandle& tree) const;

protected:
    DynamicStructInterface() = default;
    DynamicStructInterface(const DynamicStructInterface&) = default;
    DynamicStructInterface& operator=(const DynamicStructInterface&) = default;
};

} // namespace qorv
