#pragma once
// Root of the output writers of the administration commands: each writes
// records in one output format.
namespace kre::writer {

class StrStreamWriter {
public:
    virtual ~StrStreamWriter() = default;

protected:
    StrStreamWriter() = default;
    StrStreamWriter(const StrStreamWriter&) = default;
    StrStreamWriter& operator=(const StrStreamWriter&) = default;
};

}
