#pragma once
// The process's writer factory: output writer kinds by class name. Each kind
// registers its creator at load time (see TableWriter.h).
#include <string>

#include <QVBase/QVHash.h>
#include <ZV/utility/core/Factory.h>
#include <kre/writer/StrStreamWriter.h>

namespace kre::writer {

using WriterFactory = kre::utility::Factory<std::string, StrStreamWriter, QVHash<std::string>>;

}
