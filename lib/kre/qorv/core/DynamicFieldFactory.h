#pragma once
// Registry of the field creators of one dynamic structure type S: by field
// id and by field name. One per structure type, held as a QVSingleton.
#include <map>
#include <string>

#include <QVBase/QVBodyBase.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVManagedPointer.h>

namespace qorv {

// Makes the fields of S. Counts its own references: the same creator is
// filed under its id and under its name.
template <class S>
class DynamicFieldCreator : public QVBodyBase {
public:
    ~DynamicFieldCreator() override = default;
};

template <class S>
class DynamicFieldFactory {
public:
    using Creator = DynamicFieldCreator<S>;
    using CreatorPtr = QVManagedPointer<Creator>;
    using CreatorMap = std::map<int, CreatorPtr>;
    using NameCreatorMap = QVHashMap<std::string, CreatorPtr, QVHash<std::string>>;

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

protected:
    int _maxFieldID;
    CreatorMap _creators;
    NameCreatorMap _namedCreators;
};

}
