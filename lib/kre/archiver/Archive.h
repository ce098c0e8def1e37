#pragma once
// An archive: a stream state and the table of typed operations that stream
// values out of and into it. Every operation takes the state first.
#include <string>

class RWDateTime;

namespace kre::fix::bin {
class TagValueGroup;
}

namespace kre::archiver {

enum ArchiveType { Invalid = -1, Binary = 0, Xml = 1 };

class NameValuePairBase;

struct ArchiveTable {
    using State = const void*;

    ArchiveType (*type)(State);
    void (*streamOutBool)(State, bool);
    void (*streamInBool)(State, bool*);
    void (*streamOutInt)(State, int);
    void (*streamInInt)(State, int*);
    void (*streamOutLong)(State, long);
    void (*streamInLong)(State, long*);
    void (*streamOutUInt)(State, unsigned int);
    void (*streamInUInt)(State, unsigned int*);
    void (*streamOutUShort)(State, unsigned short);
    void (*streamInUShort)(State, unsigned short*);
    void (*streamOutULong)(State, unsigned long);
    void (*streamInULong)(State, unsigned long*);
    void (*streamOutDouble)(State, double);
    void (*streamInDouble)(State, double*);
    void (*streamOutStdString)(State, const std::string&);
    void (*streamInStdString)(State, std::string*);
    void (*streamOutRWDateTime)(State, const RWDateTime&);
    void (*streamInRWDateTime)(State, RWDateTime*);
    void (*streamOutNVP)(State, const NameValuePairBase&);
    void (*streamInNVP)(State, const NameValuePairBase&);
    void (*streamInFIX)(State, kre::fix::bin::TagValueGroup*);
    void (*streamOutFIX)(State, const kre::fix::bin::TagValueGroup&);
};

class Archive {
public:
    Archive(const void* state, const ArchiveTable* table) noexcept : _s(state), _t(table) {}

    // Invalid when the archive has no table.
    ArchiveType type() const { return _t != nullptr && _t->type != nullptr ? _t->type(_s) : Invalid; }

    const void* _s;
    const ArchiveTable* _t;
};

}
