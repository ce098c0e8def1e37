#pragma once
// Output writers of the administration commands, made by format name.
#include <map>
#include <string>

#include <QVBase/QVHash.h>
#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/Factory.h>
#include <kre/writer/StrStreamWriter.h>

namespace kre::pool::OM {

using WriterFactory = kre::utility::Factory<std::string, kre::writer::StrStreamWriter, QVHash<std::string>>;

class WriterUtil {
public:
    using WriterPtr = QVManagedPointer<kre::writer::StrStreamWriter>;

    // A new writer of the named format, or of the format the name is an
    // alias of; empty when neither is registered.
    static WriterPtr getWriter(const std::string& name);

private:
    // Alternative format name -> registered name.
    static const std::map<std::string, std::string> _aliases;
};

}
