#include "DynamicStructInterface.h"

#include <kre/qorv/core/StringTree.h>

namespace qorv {

namespace QorvInternal {

const DynamicStructType& unregisteredStructType()
{
    static const DynamicStructType value(DynamicStructType::InvalidValue, DynamicStructType::enumType());
    return value;
}

}

DynamicStructInterface::~DynamicStructInterface() = default;

const DynamicStructType& DynamicStructInterface::type() const
{
    return QorvInternal::unregisteredStructType();
}

void DynamicStructInterface::setAllFields() {}

DynamicStructInterface::ValuePtr DynamicStructInterface::getValue(const std::string&) const
{
    return ValuePtr();
}

DynamicStructInterface::ValuePtr DynamicStructInterface::getOrCreateValue(const std::string&)
{
    return ValuePtr();
}

bool DynamicStructInterface::getAsString(const std::string&, std::string&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsBool(const std::string&, bool&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsInt(const std::string&, int&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsDouble(const std::string&, double&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsDate(const std::string&, RWDate&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsTime(const std::string&, RWTime&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::getAsDateTime(const std::string&, RWDateTime&, const TypeConverterArgs*) const
{
    return false;
}

bool DynamicStructInterface::setFromString(const std::string&, const std::string&)
{
    return false;
}

bool DynamicStructInterface::initialize(const QVHDOMElement&)
{
    return false;
}

bool DynamicStructInterface::initializeField(const std::string&, const QVHDOMElement&)
{
    return false;
}

bool DynamicStructInterface::remove(const std::string&)
{
    return false;
}

void DynamicStructInterface::removeAll() {}

bool DynamicStructInterface::has(const std::string&) const
{
    return false;
}

bool DynamicStructInterface::streamOut(kre::utility::BinOMemoryStream<8192>&) const
{
    return false;
}

bool DynamicStructInterface::streamIn(QVMemoryBufferIBinStream&)
{
    return false;
}

bool DynamicStructInterface::archiveOut(kre::archiver::Archive&) const
{
    return false;
}

bool DynamicStructInterface::archiveIn(kre::archiver::Archive&)
{
    return false;
}

bool DynamicStructInterface::isSerializable() const
{
    return false;
}

bool DynamicStructInterface::isRegistered() const
{
    return false;
}

void DynamicStructInterface::asStringMap(StringMap&, const TypeConverterArgs*) const {}

bool DynamicStructInterface::fieldAsStringTree(const std::string&, NodeHandle&) const
{
    return false;
}

void DynamicStructInterface::asStringTree(NodeHandle& tree) const
{
    tree.newList();
}

} // namespace qorv
