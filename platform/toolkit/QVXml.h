#pragma once
// Stand-in for the toolkit's XML DOM: documents and elements over libxml2,
// read-only but for adding and removing child elements. Every DOM object is a QVHDOMBody with an intrusive reference count;
// the std::shared_ptr handles below hold one reference each, so intrusive
// managed pointers and shared handles may own the same object together.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

class QVHDOMDocument;
class QVHDOMElement;
using QVHDOMDocumentPtr = std::shared_ptr<QVHDOMDocument>;
using QVHDOMElementPtr = std::shared_ptr<QVHDOMElement>;

class QVHDOMBody {
public:
    virtual ~QVHDOMBody();

    void addReference() noexcept { _counter.fetch_add(1, std::memory_order_relaxed); }
    // Returns the new count; the holder that brings it to 0 deletes the body.
    int removeReference() noexcept { return _counter.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int references() const noexcept { return _counter.load(std::memory_order_acquire); }

    // DOM objects alive in the process.
    static long liveNodes() noexcept { return _live.load(std::memory_order_relaxed); }

protected:
    QVHDOMBody() noexcept;
    // A copy is a new body: it never inherits the count of its source.
    QVHDOMBody(const QVHDOMBody&) noexcept;
    QVHDOMBody& operator=(const QVHDOMBody&) noexcept { return *this; }

    // A shared handle on a heap body, holding one reference.
    template <class T>
    static std::shared_ptr<T> share(T* body)
    {
        body->addReference();
        return std::shared_ptr<T>(body, [](T* b) {
            if (b->removeReference() == 0) delete b;
        });
    }

private:
    std::atomic<int> _counter;
    static std::atomic<long> _live;
};

class QVHDOMDocument : public QVHDOMBody {
public:
    // Null, with one log line, when the input cannot be read or is not
    // well-formed. Neither the network nor external entities are consulted.
    static QVHDOMDocumentPtr parseFile(const std::string& path);
    static QVHDOMDocumentPtr parseString(const std::string& text);

    ~QVHDOMDocument() override;
    QVHDOMDocument(const QVHDOMDocument&) = delete;
    QVHDOMDocument& operator=(const QVHDOMDocument&) = delete;

    QVHDOMElementPtr getRootElement() const;

    // Entities declared with a literal value in the document's DTD.
    bool containsEntity(const std::string& name) const;
    // The entity's text; empty when there is no such entity.
    std::string getEntityValue(const std::string& name) const;

    // Whether "QVXML_USE_MEMBUF" was set when the library was loaded.
    static bool useMemBuf() noexcept;

private:
    explicit QVHDOMDocument(_xmlDoc* doc) noexcept : _doc(doc) {}
    friend class QVHDOMElement;
    static QVHDOMDocumentPtr adopt(_xmlDoc* doc);
    static QVHDOMDocumentPtr parse(const std::string& text, const std::string& source);

    _xmlDoc* _doc;
    // Elements removed from the tree: wrappers may still address them, so
    // they are freed with the document.
    std::vector<_xmlNode*> _detached;
};

class QVHDOMElement : public QVHDOMBody {
public:
    // A copy addresses the same node of the same document.
    QVHDOMElement(const QVHDOMElement&) = default;
    QVHDOMElement& operator=(const QVHDOMElement&) = default;
    ~QVHDOMElement() override;

    // An empty element of that name, without namespace, attributes or
    // children, in a document of its own; null for a name that is not an
    // XML name.
    static QVHDOMElementPtr newElement(const std::string& name);

    std::string getName() const;

    // Path below this element: names of child elements separated by "/",
    // optionally ending in "@attribute"; a leading "/" or an empty path is
    // the element itself. An element yields its text content. True and the
    // text when the path exists; otherwise false and `text` is untouched.
    bool getValue(std::string& text, const std::string& path) const;

    template <class Caster, class T>
    bool getTypedData(T& out, const std::string& path) const
    {
        std::string text;
        if (!getValue(text, path)) return false;
        out = Caster::cast(text);
        return true;
    }

    QVHDOMDocumentPtr getDocument() const { return _document; }

    // First child element of that name; null when there is none.
    QVHDOMElementPtr getChildElement(const std::string& name) const;
    // Child elements in document order; an empty name takes every one.
    std::vector<QVHDOMElementPtr> getChildElements(const std::string& name = std::string()) const;
    // The element found by walking child names (no "@" part); null if none.
    QVHDOMElementPtr getElement(const std::string& path) const;

    // Changes are not thread-safe: callers serialise them with every read of
    // the elements they change.
    // Appends a copy of `child` (of any document) as the last child element
    // and returns it; null for a null child.
    QVHDOMElementPtr addChild(const QVHDOMElementPtr& child);
    // Takes a child element out of the tree; false when `child` is not a
    // child of this element. Wrappers of the removed element stay usable.
    bool removeChild(const QVHDOMElementPtr& child);

    bool hasAttribute(const std::string& name) const;
    bool getAttribute(const std::string& name, std::string& value) const;
    std::vector<std::pair<std::string, std::string>> getAttributes() const;

private:
    friend class QVHDOMDocument;
    QVHDOMElement(QVHDOMDocumentPtr document, _xmlNode* node) noexcept
        : _document(std::move(document)), _elementImpl(node)
    {
    }
    QVHDOMElementPtr wrap(_xmlNode* node) const;

    QVHDOMDocumentPtr _document;
    _xmlNode* _elementImpl;
};
