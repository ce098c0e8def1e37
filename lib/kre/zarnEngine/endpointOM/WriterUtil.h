#pragma once
// Output writers of the administration commands, made by format name, and
// their preparation for an answer of several records.
#include <string>
#include <vector>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVManagedPointer.h>
#include <kre/writer/StrStreamWriter.h>
#include <kre/writer/WriterFactory.h>

namespace kre::pool::OM {

using kre::writer::WriterFactory;

class AliaseInitializer;

class WriterUtil {
public:
    using WriterPtr = QVManagedPointer<kre::writer::StrStreamWriter>;

    // A new writer of the named writer class, or of the class a format name
    // ("table", "csv", ...) stands for; empty when neither is registered.
    // Names are compared exactly.
    static WriterPtr getWriter(const std::string& name);

    // Hands the writer (not empty) one context for a table of these
    // columns under the result name: the table and CSV columns, CSV
    // without header, Perl as a list without opening delimiter, the
    // streamable DOM root element. The writer's own initialize result.
    static bool initializeWriterForMultiObjects(WriterPtr& writer, const std::vector<std::string>& columns,
                                                const std::string& resultID);

    // "[-format pretty|xml|table|csv|perl|terse|json]"
    static const std::string& formats();

private:
    friend class AliaseInitializer;
    using Aliases = QVHashMap<std::string, std::string, QVHash<std::string>>;

    // Format name -> writer class name; filled at load time, read only after.
    static Aliases _aliases;
};

}
