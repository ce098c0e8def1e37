#pragma once
// The value of one field of a dynamic record, reached without knowing its
// type: conversions to the common types, setting from text or XML, element
// access on lists, and a string-tree form. Nothing here throws; a pair of
// types without a conversion answers false and leaves the target alone.
#include <cstddef>
#include <list>
#include <string>

#include <QVBase/QVManagedPointer.h>

class RWTime;
class RWDate;
class RWDateTime;
class QVHDOMElement;
class QVMemoryBufferIBinStream;

namespace kre::utility {
template <size_t N>
class BinOMemoryStream;
}
namespace kre::archiver {
class Archive;
}

namespace qorv {

class NodeHandle;
class TypeConverterArgs;

class DynamicFieldValue {
public:
    using Ptr = QVManagedPointer<DynamicFieldValue, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using PtrList = std::list<Ptr>;

    virtual ~DynamicFieldValue() = default;

    // The text form, or the empty text where there is none.
    virtual std::string asString() const = 0;
    virtual bool asString(std::string& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asBool(bool& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asInt(int& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asDouble(double& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asTime(RWTime& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asDate(RWDate& out, const TypeConverterArgs* args = nullptr) const = 0;
    virtual bool asDateTime(RWDateTime& out, const TypeConverterArgs* args = nullptr) const = 0;

    // Lists only. Elements are named by their index in decimal, from 0.
    virtual bool getElements(const std::string& elementName, PtrList& elements) = 0;
    virtual bool addElement(const std::string& element) = 0;
    virtual bool removeElement(const std::string& elementName) = 0;

    // No value has a serialised form: all answer false.
    virtual bool streamOut(kre::utility::BinOMemoryStream<8192>& out) const = 0;
    virtual bool streamIn(QVMemoryBufferIBinStream& in) = 0;
    virtual bool archiveOut(kre::archiver::Archive& archive) const = 0;
    virtual bool archiveIn(kre::archiver::Archive& archive) = 0;

    virtual bool setFromString(const std::string& text) = 0;
    virtual bool initialize(const QVHDOMElement& element) = 0;
    virtual bool isSerializable() const = 0;
    virtual bool asStringTree(NodeHandle& node) const = 0;

protected:
    DynamicFieldValue() = default;
    DynamicFieldValue(const DynamicFieldValue&) = default;
    DynamicFieldValue& operator=(const DynamicFieldValue&) = default;
};

} // namespace qorv
