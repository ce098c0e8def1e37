#pragma once
// String trees: a named node that is either a text value or a list of named
// child nodes. Records and field values render themselves into one for
// display.
#include <list>
#include <ostream>
#include <string>

#include <QVBase/QVManagedPointer.h>

namespace qorv {

class Node;
class ValueNode;
class ListNode;

class NodeHandle {
public:
    using NodePtr = QVManagedPointer<Node, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    NodeHandle() = default;
    explicit NodeHandle(const std::string& name) : _name(name) {}

    // Each replaces whatever node the handle held.
    ValueNode& newValue();
    ListNode& newList();

    const std::string& name() const noexcept { return _name; }
    const Node* node() const noexcept { return _nodePtr.get(); }
    // Null unless the handle holds a node of that kind.
    const ValueNode* asValue() const noexcept;
    const ListNode* asList() const noexcept;

    // "name: value" for a value, "name:" and the children indented below it
    // for a list; a handle without a node renders as its name alone.
    std::string render() const;
    void render(std::ostream& out, int indent) const;

    std::string _name;
    NodePtr _nodePtr;
};

using StringTree = NodeHandle;

class Node {
public:
    virtual ~Node() = default;
    // Writes the node under the given name, starting at the indent.
    virtual void render(std::ostream& out, const std::string& name, int indent) const = 0;
};

class ValueNode : public Node {
public:
    void render(std::ostream& out, const std::string& name, int indent) const override;

    std::string _value;
};

class ListNode : public Node {
public:
    // Appends a child of that name; the handle stays put while the list lives.
    NodeHandle& newNode(const std::string& name);
    const std::list<NodeHandle>& children() const noexcept { return _children; }

    void render(std::ostream& out, const std::string& name, int indent) const override;

    std::list<NodeHandle> _children;
    // Longest child name so far: the values of a list line up behind it.
    int _maxWidth = 0;
};

} // namespace qorv
