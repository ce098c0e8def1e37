#include "StringTree.h"

#include <sstream>

namespace qorv {

namespace {

void indentBy(std::ostream& out, int indent)
{
    for (int i = 0; i < indent; ++i) out << ' ';
}

// Renders a child whose name is padded to the list's widest name.
void renderChild(std::ostream& out, const NodeHandle& child, int width, int indent)
{
    std::string padded = child._name;
    if (static_cast<int>(padded.size()) < width) padded.append(static_cast<size_t>(width) - padded.size(), ' ');
    if (const Node* n = child.node()) {
        n->render(out, padded, indent);
    } else {
        indentBy(out, indent);
        out << padded << '\n';
    }
}

}

ValueNode& NodeHandle::newValue()
{
    auto* v = new ValueNode;
    _nodePtr = NodePtr(v, QVExplicitInit());
    return *v;
}

ListNode& NodeHandle::newList()
{
    auto* l = new ListNode;
    _nodePtr = NodePtr(l, QVExplicitInit());
    return *l;
}

const ValueNode* NodeHandle::asValue() const noexcept
{
    return dynamic_cast<const ValueNode*>(_nodePtr.get());
}

const ListNode* NodeHandle::asList() const noexcept
{
    return dynamic_cast<const ListNode*>(_nodePtr.get());
}

std::string NodeHandle::render() const
{
    std::ostringstream out;
    render(out, 0);
    return out.str();
}

void NodeHandle::render(std::ostream& out, int indent) const
{
    renderChild(out, *this, 0, indent);
}

void ValueNode::render(std::ostream& out, const std::string& name, int indent) const
{
    indentBy(out, indent);
    if (!name.empty()) out << name << ": ";
    out << _value << '\n';
}

NodeHandle& ListNode::newNode(const std::string& name)
{
    if (static_cast<int>(name.size()) > _maxWidth) _maxWidth = static_cast<int>(name.size());
    return _children.emplace_back(name);
}

void ListNode::render(std::ostream& out, const std::string& name, int indent) const
{
    int childIndent = indent;
    if (!name.empty()) {
        indentBy(out, indent);
        out << name << ":\n";
        childIndent += 2;
    }
    for (const NodeHandle& c : _children) renderChild(out, c, _maxWidth, childIndent);
}

} // namespace qorv
