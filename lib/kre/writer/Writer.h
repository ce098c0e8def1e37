#pragma once
// The structured writer interface of the output writers: values, containers
// and objects with declared fields, written in one output format.
#include <cstddef>
#include <string>

class RWDateTime;
class ZVFixTagValueGroup;
class ZVFixTag;

namespace kre::fix::bin {
class TagValueGroup;
}
namespace kre::utility {
class EnumBase;
}

namespace kre::writer {

class WriterContext;

class Writer {
public:
    enum RefType { ValidRef = 0, NullRef = 1 };
    enum ContainerType { List = 0, Set = 1, Tuple = 2, Map = 3, MultiSet = 4, MultiMap = 5 };

    virtual ~Writer() = default;

    virtual bool initialize(const WriterContext& context) = 0;

    virtual void putValue(bool value) = 0;
    virtual void putValue(char value) = 0;
    virtual void putValue(unsigned char value) = 0;
    virtual void putValue(short value) = 0;
    virtual void putValue(int value) = 0;
    virtual void putValue(long value) = 0;
    virtual void putValue(unsigned short value) = 0;
    virtual void putValue(unsigned int value) = 0;
    virtual void putValue(unsigned long value) = 0;
    virtual void putValue(float value) = 0;
    virtual void putValue(double value) = 0;
    virtual void putValue(const std::string& value) = 0;
    virtual void putValue(const RWDateTime& value) = 0;
    virtual void putValue(const ZVFixTagValueGroup& value) = 0;
    virtual void putValue(const kre::fix::bin::TagValueGroup& value) = 0;
    virtual void putValue(const kre::utility::EnumBase& value) = 0;
    virtual void putValue(const ZVFixTag& value) = 0;

    virtual void putRef(RefType ref) = 0;
    virtual void startContainer(ContainerType type, std::size_t count) = 0;
    virtual void endContainer() = 0;
    virtual void startObject(const std::string& name) = 0;
    virtual void endObject() = 0;
    virtual void declareField(const std::string& name) = 0;
    virtual void declareMetaField(const std::string& name) = 0;
    virtual void complete() = 0;
    virtual void startNullObject() = 0;
    virtual void startNullContainer(ContainerType type) = 0;

protected:
    Writer() = default;
    Writer(const Writer&) = default;
    Writer& operator=(const Writer&) = default;
};

}
