// Out-of-line pieces shared by every structure type.
#include <cstdlib>
#include <iostream>

#include <kre/qorv/core/DynamicField.h>
#include <kre/qorv/core/DynamicFieldFactory.h>
#include <kre/qorv/core/DynamicFieldValueT.h>
#include <kre/qorv/core/DynamicStruct.h>
#include <toolkit/QVLog.h>

namespace qorv {

namespace QorvInternal {

namespace {

const char* typeName(const char* name) noexcept
{
    return name != nullptr && *name == '*' ? name + 1 : name;
}

}

std::string createFieldClassName(const std::string& rawNamespace, const std::string& fieldName)
{
    if (rawNamespace == "__no_ns") return fieldName;
    std::string name;
    name.reserve(rawNamespace.size() + 1 + fieldName.size());
    for (size_t i = 0; i < rawNamespace.size(); ++i) {
        if (rawNamespace[i] == '_' && i + 1 < rawNamespace.size() && rawNamespace[i + 1] == '_') {
            name += ':';
            ++i;
        } else {
            name += rawNamespace[i];
        }
    }
    name += ':';
    name += fieldName;
    return name;
}

void exitOnFieldCollision(const std::string& fieldName, const char* registeredType, const char* newType,
                          const char* file, int line)
{
    std::cerr << "Error: DYNAMIC_STRUCT_FIELD COLLISION: FieldName='" << fieldName
              << "' Collison: " << typeName(registeredType) << " - " << typeName(newType) << ": Exiting! (" << file
              << ":" << line << ")" << std::endl;
    std::exit(1);
}

void logInvalidField(const std::string& name, const char* file, int line)
{
    QVLogObject::threadInstance().fastStartLogging(QVLog::Error, file, line)
        << "Cannot initialize invalid field '" << name << "'" << QVLog::send;
}

void warnNotANumber(const std::string& fieldName, const std::string& text)
{
    QV_LOG(QVLog::Warning) << "Field {" << fieldName << "} keeps its value: {" << text << "} is not a number"
                           << QVLog::send;
}

}

namespace ContainerAccessorInternal {

const std::string& FieldTraits<std::string*>::className()
{
    static const std::string name = "element";
    return name;
}

void push(DynamicFieldValue::PtrList& elements, ElementRef ref)
{
    using View = DynamicFieldValueT<FieldTraits<std::string*>>;
    elements.push_back(DynamicFieldValue::Ptr(new View(std::move(ref)), QVExplicitInit()));
}

}

namespace {

// An element name is an index in decimal; false when it is not one.
bool elementIndex(const std::string& elementName, unsigned long& index) noexcept
{
    return convertType(elementName, index);
}

}

bool ContainerAccessor<std::vector<std::string>>::get(List& list, ContainerAccessorInternal::ListAnchorPtr& anchor,
                                                     const std::string& elementName,
                                                     DynamicFieldValue::PtrList& elements)
{
    unsigned long index = 0;
    if (!elementIndex(elementName, index)) return false;
    if (index > MaxElementIndex) {
        QV_LOG(QVLog::Warning) << "Refusing list element {" << elementName << "}: indexes above " << MaxElementIndex
                               << " are not served" << QVLog::send;
        return false;
    }
    if (!anchor) anchor = ContainerAccessorInternal::ListAnchorPtr(new ContainerAccessorInternal::ListAnchor{&list},
                                                                   QVExplicitInit());
    if (index >= list.size()) list.resize(index + 1);
    ContainerAccessorInternal::push(elements, ContainerAccessorInternal::ElementRef(anchor, index));
    return true;
}

bool ContainerAccessor<std::vector<std::string>>::add(List& list, const std::string& element)
{
    list.push_back(element);
    return true;
}

bool ContainerAccessor<std::vector<std::string>>::remove(List& list, const std::string& elementName)
{
    unsigned long index = 0;
    if (!elementIndex(elementName, index)) return false;
    if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

} // namespace qorv
