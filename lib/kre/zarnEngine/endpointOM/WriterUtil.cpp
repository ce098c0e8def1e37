#include <kre/zarnEngine/endpointOM/WriterUtil.h>

#include <memory>

#include <QVBase/QVSingleton.h>

namespace kre::pool::OM {

// No format has another name yet.
const std::map<std::string, std::string> WriterUtil::_aliases;

WriterUtil::WriterPtr WriterUtil::getWriter(const std::string& name)
{
    const WriterFactory& factory = QVSingleton<WriterFactory>::instance();
    std::unique_ptr<kre::writer::StrStreamWriter> writer(factory.allocate(name));
    if (!writer) {
        const auto alias = _aliases.find(name);
        if (alias != _aliases.end()) writer.reset(factory.allocate(alias->second));
    }
    if (!writer) return WriterPtr();
    // Held here until the pointer has its count cell.
    WriterPtr result(writer.get(), QVExplicitInit());
    writer.release();
    return result;
}

}
