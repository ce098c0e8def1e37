#pragma once
// Root of the output writers of the administration commands: each writes
// records in one output format into a text buffer, through its structured
// writer (getWriter). Writer kinds are made by name from the writer factory.
//
// The defaults suit a kind with nothing to configure and nothing written;
// a kind without a structured writer refuses getWriter with an Assertion.
#include <string>

#include <QVBase/QVManagedPointer.h>

namespace kre::writer {

class Writer;
class WriterContext;

class StrStreamWriter {
public:
    using Ptr = QVManagedPointer<StrStreamWriter, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    virtual ~StrStreamWriter() = default;

    // Takes the configuration of this writer's kind from the context.
    virtual bool initialize(const WriterContext& context);
    // The text written so far.
    virtual std::string asString() const;
    // The class name of this kind, under which the factory makes another.
    virtual std::string type() const;
    // Takes in the output of another writer of the same kind.
    virtual void adopt(StrStreamWriter& other);
    virtual Writer& getWriter() const;

    operator Writer&() const { return getWriter(); }

protected:
    StrStreamWriter() = default;
    StrStreamWriter(const StrStreamWriter&) = default;
    StrStreamWriter& operator=(const StrStreamWriter&) = default;
};

}
