#pragma once
// The one implementation of DynamicFieldValue: a value of Traits::type, its
// behaviour chosen by the type's category (text-like, scalar, container).
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <QVBase/QVManagedPointer.h>
#include <kre/qorv/core/DynamicFieldValue.h>
#include <kre/qorv/core/StringTree.h>
#include <kre/qorv/core/TypeConverterSpecializations.h>
#include <kre/qorv/core/TypeInitializer.h>
#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

namespace qorv {

namespace QorvInternal {

// Logs, at Warning, that a number field kept its value because the text
// was not a number.
void warnNotANumber(const std::string& fieldName, const std::string& text);

}

namespace ContainerAccessorInternal {

// Where a list field keeps its elements. The list value clears it when it
// goes, so that views of its elements outliving it see no element.
struct ListAnchor {
    std::vector<std::string>* _list;
};
using ListAnchorPtr = QVManagedPointer<ListAnchor, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

// One element of a list field, named by its list and its index, so that
// growing the list does not leave the view on freed storage.
class ElementRef {
public:
    ElementRef() = default;
    ElementRef(ListAnchorPtr anchor, size_t index) : _anchor(std::move(anchor)), _index(index) {}

    // The element in place; null when the list is gone or no longer that long.
    std::string* get() const noexcept
    {
        if (!_anchor || _anchor->_list == nullptr || _index >= _anchor->_list->size()) return nullptr;
        return &(*_anchor->_list)[_index];
    }
    size_t index() const noexcept { return _index; }

private:
    ListAnchorPtr _anchor;
    size_t _index = 0;
};

template <class T>
struct FieldTraits;

// Traits of an element view: the element is a text, the view holds where it is.
template <>
struct FieldTraits<std::string*> {
    using type = std::string;
    using struct_type = void;
    enum { serializable = 0, storage = 1 };
    static const std::string& className();
};

// Makes one element view and appends it to the list of views.
void push(DynamicFieldValue::PtrList& elements, ElementRef ref);

}

// Element access on a list field. Elements are named by their index in
// decimal text, from 0.
template <class Container>
struct ContainerAccessor;

template <>
struct ContainerAccessor<std::vector<std::string>> {
    using List = std::vector<std::string>;

    // A list grows to an index at most this high; a higher one is refused.
    static constexpr unsigned long MaxElementIndex = 65535;

    // Grows the list to reach the index, then appends a view of that element.
    // False, with nothing changed, for a name that is no index or an index
    // above MaxElementIndex (logged at Warning).
    static bool get(List& list, ContainerAccessorInternal::ListAnchorPtr& anchor, const std::string& elementName,
                    DynamicFieldValue::PtrList& elements);
    static bool add(List& list, const std::string& element);
    // An index past the end removes nothing and still answers true; a name
    // that is no index answers false.
    static bool remove(List& list, const std::string& elementName);
};

// Fills a string-tree node with a value: a value node with the value's text,
// or for a list a list node with one child per element named "1", "2", ...
template <class T, int Category = TypeCategory<T>::value>
struct CategoryStringTreeCreator {
    static bool create(const T& value, NodeHandle& node)
    {
        std::string text;
        convertType(value, text);
        node.newValue()._value = std::move(text);
        return true;
    }
};

template <class T>
struct CategoryStringTreeCreator<T, ContainerCategory> {
    static bool create(const T& value, NodeHandle& node)
    {
        ListNode& list = node.newList();
        unsigned long counter = 1;
        for (const auto& element : value) {
            std::string name;
            convertType(counter++, name);
            std::string text;
            convertType(element, text);
            list.newNode(name).newValue()._value = std::move(text);
        }
        return true;
    }
};

template <class Traits>
class DynamicFieldValueT : public DynamicFieldValue {
public:
    using type = typename Traits::type;
    using Ptr = QVManagedPointer<DynamicFieldValueT, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    static constexpr int category = TypeCategory<type>::value;

    DynamicFieldValueT() : value() {}
    explicit DynamicFieldValueT(const type& v) : value(v) {}
    ~DynamicFieldValueT() override
    {
        if constexpr (category == ContainerCategory) {
            if (_anchor) _anchor->_list = nullptr;
        }
    }
    // A copy is a value of its own: views of the original do not follow it.
    DynamicFieldValueT(const DynamicFieldValueT& other) : DynamicFieldValue(other), value(other.value) {}
    DynamicFieldValueT& operator=(const DynamicFieldValueT& other)
    {
        value = other.value;
        return *this;
    }

    std::string asString() const override
    {
        std::string text;
        return asString(text, nullptr) ? text : std::string();
    }
    bool asString(std::string& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asBool(bool& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asInt(int& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asDouble(double& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asTime(RWTime& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asDate(RWDate& out, const TypeConverterArgs* args) const override { return convertType(value, out, args); }
    bool asDateTime(RWDateTime& out, const TypeConverterArgs* args) const override
    {
        return convertType(value, out, args);
    }

    bool getElements(const std::string& elementName, PtrList& elements) override
    {
        if constexpr (category == ContainerCategory)
            return ContainerAccessor<type>::get(value, _anchor, elementName, elements);
        else
            return false;
    }
    bool addElement(const std::string& element) override
    {
        if constexpr (category == ContainerCategory)
            return ContainerAccessor<type>::add(value, element);
        else
            return false;
    }
    bool removeElement(const std::string& elementName) override
    {
        if constexpr (category == ContainerCategory)
            return ContainerAccessor<type>::remove(value, elementName);
        else
            return false;
    }

    bool streamOut(kre::utility::BinOMemoryStream<8192>&) const override { return false; }
    bool streamIn(QVMemoryBufferIBinStream&) override { return false; }
    bool archiveOut(kre::archiver::Archive&) const override { return false; }
    bool archiveIn(kre::archiver::Archive&) override { return false; }
    bool isSerializable() const override { return false; }

    bool setFromString(const std::string& text) override
    {
        if (TypeCategoryInitializer<type>::fromText(text, value)) return true;
        if constexpr (category == ScalarCategory) QorvInternal::warnNotANumber(Traits::className(), text);
        return false;
    }
    bool initialize(const QVHDOMElement& element) override
    {
        if constexpr (category == ContainerCategory)
            return TypeCategoryInitializer<type>::initialize(element, value);
        else
            return setFromString(QorvInternal::fieldText(element));
    }

    bool asStringTree(NodeHandle& node) const override { return CategoryStringTreeCreator<type>::create(value, node); }

    type value;

private:
    struct NoAnchor {};
    // Made when the first element view is handed out.
    [[no_unique_address]] std::conditional_t<category == ContainerCategory, ContainerAccessorInternal::ListAnchorPtr,
                                             NoAnchor> _anchor;
};

// An element view: reads and writes one element of a list field in place,
// by the rules of a text field; every operation answers false once the
// element is gone.
template <>
class DynamicFieldValueT<ContainerAccessorInternal::FieldTraits<std::string*>> : public DynamicFieldValue {
public:
    using Traits = ContainerAccessorInternal::FieldTraits<std::string*>;
    using type = std::string*;
    using Ptr = QVManagedPointer<DynamicFieldValueT, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    DynamicFieldValueT() = default;
    explicit DynamicFieldValueT(ContainerAccessorInternal::ElementRef ref) : value(std::move(ref)) {}

    std::string asString() const override
    {
        std::string text;
        return asString(text, nullptr) ? text : std::string();
    }
    bool asString(std::string& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asBool(bool& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asInt(int& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asDouble(double& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asTime(RWTime& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asDate(RWDate& out, const TypeConverterArgs* args) const override { return read(out, args); }
    bool asDateTime(RWDateTime& out, const TypeConverterArgs* args) const override { return read(out, args); }

    bool getElements(const std::string&, PtrList&) override { return false; }
    bool addElement(const std::string&) override { return false; }
    bool removeElement(const std::string&) override { return false; }

    bool streamOut(kre::utility::BinOMemoryStream<8192>&) const override { return false; }
    bool streamIn(QVMemoryBufferIBinStream&) override { return false; }
    bool archiveOut(kre::archiver::Archive&) const override { return false; }
    bool archiveIn(kre::archiver::Archive&) override { return false; }
    bool isSerializable() const override { return false; }

    bool setFromString(const std::string& text) override
    {
        return TypeCategoryInitializer<std::string*>::fromText(text, value.get());
    }
    bool initialize(const QVHDOMElement& element) override
    {
        return TypeCategoryInitializer<std::string*>::initialize(element, value.get());
    }
    bool asStringTree(NodeHandle& node) const override
    {
        const std::string* element = value.get();
        return element != nullptr && CategoryStringTreeCreator<std::string>::create(*element, node);
    }

    ContainerAccessorInternal::ElementRef value;

private:
    template <class To>
    bool read(To& out, const TypeConverterArgs* args) const
    {
        const std::string* element = value.get();
        return element != nullptr && convertType(*element, out, args);
    }
};

} // namespace qorv
