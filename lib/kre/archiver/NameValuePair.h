#pragma once
// A name bound to a value of the caller's, streamed out of or into an
// archive through the archive's table. The pair owns neither the name nor
// the value.
#include <string>

#include <kre/archiver/Archive.h>
#include <kre/archiver/KREArchiverException.h>

namespace kre::archiver {

class NameValuePairBase {
public:
    explicit NameValuePairBase(const char* name) noexcept : _name(name) {}

    virtual const char* name() const { return _name; }
    // The base streams nothing: both directions raise KREArchiverException.
    virtual void streamOut(Archive& archive) const;
    virtual void streamIn(Archive& archive) const;

protected:
    // Pairs are values of their own type, never deleted through the base.
    ~NameValuePairBase() = default;
    NameValuePairBase(const NameValuePairBase&) = default;
    NameValuePairBase& operator=(const NameValuePairBase&) = default;

    const char* _name;
};

template <class T>
class NameValuePair;

template <>
class NameValuePair<unsigned long> : public NameValuePairBase {
public:
    NameValuePair(const char* name, unsigned long& value) noexcept : NameValuePairBase(name), _val(value) {}

    void streamOut(Archive& archive) const override { archive._t->streamOutULong(archive._s, _val); }
    void streamIn(Archive& archive) const override { archive._t->streamInULong(archive._s, &_val); }
    virtual unsigned long& value() const { return _val; }

private:
    unsigned long& _val;
};

// Read-only text: streaming in is refused as by the base.
template <>
class NameValuePair<const std::string> : public NameValuePairBase {
public:
    NameValuePair(const char* name, const std::string& value) noexcept : NameValuePairBase(name), _val(value) {}

    void streamOut(Archive& archive) const override { archive._t->streamOutStdString(archive._s, _val); }
    virtual const std::string& value() const { return _val; }

private:
    const std::string& _val;
};

template <>
class NameValuePair<std::string> : public NameValuePairBase {
public:
    NameValuePair(const char* name, std::string& value) noexcept : NameValuePairBase(name), _val(value) {}

    void streamOut(Archive& archive) const override { archive._t->streamOutStdString(archive._s, _val); }
    void streamIn(Archive& archive) const override { archive._t->streamInStdString(archive._s, &_val); }
    virtual std::string& value() const { return _val; }

private:
    std::string& _val;
};

template <class T>
NameValuePair<T> makeNVP(const char* name, T& value)
{
    return NameValuePair<T>(name, value);
}

}
