#include "QVXml.h"

#include "QVLog.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>

namespace {

// Read once at load; nothing consults it beyond the accessor.
const bool qvXmlUseMemBuf = std::getenv("QVXML_USE_MEMBUF") != nullptr;

// libxml2 wants its one-time set-up done before threads race to it.
const bool qvXmlInitialised = [] {
    xmlInitParser();
    return true;
}();

// Configuration is outside input: no network, no DTD loading, entities left
// as references (internal ones are expanded when text is read).
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Refuses every external entity and external subset of the documents parsed here.
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

std::string toString(const xmlChar* s)
{
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string takeString(xmlChar* s)
{
    std::string out = toString(s);
    xmlFree(s);
    return out;
}

const xmlChar* xmlText(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

bool isElement(const xmlNode* n)
{
    return n && n->type == XML_ELEMENT_NODE;
}

// A path step names an element by its local name, or as "prefix:name".
bool nameMatches(const xmlNode* n, const std::string& name)
{
    const char* local = reinterpret_cast<const char*>(n->name);
    if (!local) return false;
    if (name == local) return true;
    if (!n->ns || !n->ns->prefix) return false;
    const std::string prefix = toString(n->ns->prefix);
    return name.size() == prefix.size() + 1 + std::strlen(local) &&
           name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] == ':' &&
           name.compare(prefix.size() + 1, std::string::npos, local) == 0;
}

xmlNode* firstChild(xmlNode* parent, const std::string& name)
{
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (isElement(c) && nameMatches(c, name)) return c;
    }
    return nullptr;
}

xmlAttr* findAttribute(xmlNode* node, const std::string& name)
{
    for (xmlAttr* a = node->properties; a; a = a->next) {
        if (a->name && name == reinterpret_cast<const char*>(a->name)) return a;
        if (a->name && a->ns && a->ns->prefix &&
            name == toString(a->ns->prefix) + ":" + toString(a->name)) {
            return a;
        }
    }
    return nullptr;
}

std::string attributeValue(xmlAttr* a)
{
    return takeString(xmlNodeListGetString(a->doc, a->children, 1));
}

// Walks the element steps of `path` from `node`; on success `attribute`
// holds the final "@name" step without its "@" (empty when there is none).
xmlNode* walk(xmlNode* node, const std::string& path, std::string& attribute)
{
    attribute.clear();
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') pos = 1;
    while (node && pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(pos, end - pos);
        if (step.empty()) return nullptr;
        if (step[0] == '@') {
            if (end != path.size() || step.size() == 1) return nullptr;
            attribute = step.substr(1);
            return node;
        }
        node = firstChild(node, step);
        pos = end + 1;
    }
    // A trailing "/" leaves an empty last step.
    if (node && !path.empty() && path.size() > 1 && path.back() == '/') return nullptr;
    return node;
}

void logParseError(xmlParserCtxtPtr ctxt, const std::string& source)
{
    const xmlError* err = ctxt ? xmlCtxtGetLastError(ctxt) : nullptr;
    auto& log = QV_LOG(QVLog::Error) << "XML parse of " << source << " failed";
    if (err && err->message) {
        std::string msg = err->message;
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
        log << " at line " << err->line << ": " << msg;
    }
    log << QVLog::send;
}

xmlParserCtxtPtr newContext()
{
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt) xmlCtxtUseOptions(ctxt, parseOptions);
    if (ctxt && ctxt->sax) {
        ctxt->sax->resolveEntity = refuseEntity;
        ctxt->sax->externalSubset = nullptr;
    }
    return ctxt;
}

}

// ---- body

std::atomic<long> QVHDOMBody::_live{0};

QVHDOMBody::QVHDOMBody() noexcept : _counter(0)
{
    _live.fetch_add(1, std::memory_order_relaxed);
}

QVHDOMBody::QVHDOMBody(const QVHDOMBody&) noexcept : _counter(0)
{
    _live.fetch_add(1, std::memory_order_relaxed);
}

QVHDOMBody::~QVHDOMBody()
{
    _live.fetch_sub(1, std::memory_order_relaxed);
}

// ---- document

bool QVHDOMDocument::useMemBuf() noexcept
{
    return qvXmlUseMemBuf;
}

QVHDOMDocumentPtr QVHDOMDocument::adopt(_xmlDoc* doc)
{
    try {
        return share(new QVHDOMDocument(doc));
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
}

QVHDOMDocumentPtr QVHDOMDocument::parseFile(const std::string& path)
{
    // Read here rather than through the library's loader, which is kept
    // refusing for everything a document might name.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        const int err = errno;
        QV_LOG(QVLog::Error) << "XML parse of \"" << path
                             << "\" failed: cannot read the file: " << std::strerror(err)
                             << QVLog::send;
        return nullptr;
    }
    return parse(text.str(), "\"" + path + "\"");
}

QVHDOMDocumentPtr QVHDOMDocument::parseString(const std::string& text)
{
    return parse(text, "a string");
}

QVHDOMDocumentPtr QVHDOMDocument::parse(const std::string& text, const std::string& source)
{
    (void)qvXmlInitialised;
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        QV_LOG(QVLog::Error) << "XML parse of " << source << " failed: " << text.size()
                             << " bytes is too long" << QVLog::send;
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = newContext();
    xmlDocPtr doc = ctxt ? xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()),
                                             nullptr, nullptr, parseOptions)
                         : nullptr;
    if (!doc || !xmlDocGetRootElement(doc)) {
        logParseError(ctxt, source);
        if (doc) xmlFreeDoc(doc);
        if (ctxt) xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return adopt(doc);
}

QVHDOMDocument::~QVHDOMDocument()
{
    for (xmlNode* n : _detached) xmlFreeNode(n);
    xmlFreeDoc(_doc);
}

QVHDOMElementPtr QVHDOMDocument::getRootElement() const
{
    xmlNode* root = xmlDocGetRootElement(_doc);
    if (!root) return nullptr;
    QVHDOMDocumentPtr self = share(const_cast<QVHDOMDocument*>(this));
    return share(new QVHDOMElement(std::move(self), root));
}

namespace {

xmlEntityPtr declaredEntity(xmlDocPtr doc, const std::string& name)
{
    if (!doc || !doc->intSubset) return nullptr;
    xmlEntityPtr e = xmlGetDocEntity(doc, xmlText(name));
    if (!e || e->etype != XML_INTERNAL_GENERAL_ENTITY) return nullptr;
    return e;
}

}

bool QVHDOMDocument::containsEntity(const std::string& name) const
{
    return declaredEntity(_doc, name) != nullptr;
}

std::string QVHDOMDocument::getEntityValue(const std::string& name) const
{
    xmlEntityPtr e = declaredEntity(_doc, name);
    return e ? toString(e->content) : std::string();
}

// ---- element

QVHDOMElement::~QVHDOMElement() = default;

QVHDOMElementPtr QVHDOMElement::newElement(const std::string& name)
{
    (void)qvXmlInitialised;
    if (name.empty() || xmlValidateName(xmlText(name), 0) != 0) return nullptr;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc) throw std::bad_alloc();
    xmlNode* node = xmlNewDocNode(doc, nullptr, xmlText(name), nullptr);
    if (!node) {
        xmlFreeDoc(doc);
        throw std::bad_alloc();
    }
    xmlDocSetRootElement(doc, node);
    return QVHDOMDocument::adopt(doc)->getRootElement();
}

QVHDOMElementPtr QVHDOMElement::addChild(const QVHDOMElementPtr& child)
{
    if (!child) return nullptr;
    // A copy in this document: nodes never move between documents.
    xmlNode* copy = xmlDocCopyNode(child->_elementImpl, _document->_doc, 1);
    if (!copy) throw std::bad_alloc();
    if (!xmlAddChild(_elementImpl, copy)) {
        xmlFreeNode(copy);
        throw std::bad_alloc();
    }
    return wrap(copy);
}

bool QVHDOMElement::removeChild(const QVHDOMElementPtr& child)
{
    if (!child || child->_elementImpl->parent != _elementImpl) return false;
    _document->_detached.reserve(_document->_detached.size() + 1);
    xmlUnlinkNode(child->_elementImpl);
    _document->_detached.push_back(child->_elementImpl);
    return true;
}

QVHDOMElementPtr QVHDOMElement::wrap(_xmlNode* node) const
{
    if (!node) return nullptr;
    return share(new QVHDOMElement(_document, node));
}

std::string QVHDOMElement::getName() const
{
    return toString(_elementImpl->name);
}

bool QVHDOMElement::getValue(std::string& text, const std::string& path) const
{
    std::string attribute;
    xmlNode* node = walk(_elementImpl, path, attribute);
    if (!node) return false;
    if (!attribute.empty()) {
        xmlAttr* a = findAttribute(node, attribute);
        if (!a) return false;
        text = attributeValue(a);
        return true;
    }
    text = takeString(xmlNodeGetContent(node));
    return true;
}

QVHDOMElementPtr QVHDOMElement::getChildElement(const std::string& name) const
{
    return wrap(firstChild(_elementImpl, name));
}

std::vector<QVHDOMElementPtr> QVHDOMElement::getChildElements(const std::string& name) const
{
    std::vector<QVHDOMElementPtr> out;
    for (xmlNode* c = _elementImpl->children; c; c = c->next) {
        if (isElement(c) && (name.empty() || nameMatches(c, name))) out.push_back(wrap(c));
    }
    return out;
}

QVHDOMElementPtr QVHDOMElement::getElement(const std::string& path) const
{
    std::string attribute;
    xmlNode* node = walk(_elementImpl, path, attribute);
    if (!node || !attribute.empty()) return nullptr;
    return wrap(node);
}

bool QVHDOMElement::hasAttribute(const std::string& name) const
{
    return findAttribute(_elementImpl, name) != nullptr;
}

bool QVHDOMElement::getAttribute(const std::string& name, std::string& value) const
{
    xmlAttr* a = findAttribute(_elementImpl, name);
    if (!a) return false;
    value = attributeValue(a);
    return true;
}

std::vector<std::pair<std::string, std::string>> QVHDOMElement::getAttributes() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (xmlAttr* a = _elementImpl->properties; a; a = a->next) {
        std::string name = toString(a->name);
        if (a->ns && a->ns->prefix) name = toString(a->ns->prefix) + ":" + name;
        out.emplace_back(std::move(name), attributeValue(a));
    }
    return out;
}
