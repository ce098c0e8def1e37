// Feeds arbitrary text to the readers of dynamic-record values: the list
// text (which must read back what it writes), the date and time texts, and
// the XML initialisers of every value category through a record's fields,
// with element views taken and written on the way.
#include <kre/qorv/core/DynamicStruct.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

class Probe : public qorv::DynamicStruct<Probe> {};

namespace ProbeOption {
QORV_DYNAMIC_FIELD(Probe, __no_ns, text, std::string)
QORV_DYNAMIC_FIELD(Probe, __no_ns, number, int)
QORV_DYNAMIC_FIELD(Probe, __no_ns, flag, bool)
QORV_DYNAMIC_FIELD(Probe, __no_ns, list, std::vector<std::string>)
}

}

namespace {

using List = std::vector<std::string>;

volatile size_t sink;

void listText(const std::string& text)
{
    List list;
    const bool ok = qorv::convertType(text, list);
    std::string written;
    qorv::convertType(list, written);
    List back;
    // Whatever was read, complete or not, writes a text that reads back the
    // same; only a single empty element writes the empty text, the empty list.
    const List expected = list == List{""} ? List{} : list;
    if (!qorv::convertType(written, back) || back != expected) std::abort();
    sink = sink + list.size() + (ok ? 1 : 0);
}

void dateTimeText(const std::string& text)
{
    RWTime t;
    RWDate d;
    RWDateTime dt;
    sink = sink + qorv::convertType(text, t) + qorv::convertType(text, d) + qorv::convertType(text, dt);
}

void xmlFields(const std::string& text)
{
    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(text);
    if (!doc) return;
    const QVHDOMElementPtr root = doc->getRootElement();
    if (!root) return;
    fuzzing::Probe record;
    for (const char* name : {"text", "number", "flag", "list"}) record.initializeField(name, *root);
    for (const QVHDOMElementPtr& child : root->getChildElements()) {
        record.initializeField(child->getName(), *child);
        // The child's text names list elements to take, write and drop.
        qorv::DynamicFieldValue::Ptr list = record.getOrCreateValue("list");
        qorv::DynamicFieldValue::PtrList views;
        const std::string index = qorv::QorvInternal::fieldText(*child);
        if (list->getElements(index, views)) {
            views.back()->initialize(*child);
            list->addElement(index);
            list->removeElement(index);
            sink = sink + views.back()->asString().size();
        }
    }
    qorv::DynamicStructInterface::StringMap map;
    record.asStringMap(map);
    qorv::NodeHandle tree;
    record.asStringTree(tree);
    sink = sink + map.size() + tree.render().size();
}

struct Quiet {
    // Refused numbers and bad documents are logged; keep them off the output.
    Quiet() : capture(QVLog::Emergency) {}
    QVScopedLogCapture capture;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Quiet quiet;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: listText(text); break;
    case 1: dateTimeText(text); break;
    default: xmlFields(text); break;
    }
    return 0;
}
