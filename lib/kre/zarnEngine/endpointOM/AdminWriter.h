#pragma once
// The order table of the administration commands: its columns from the
// command's options and the active filters, one record "Order" per order
// with one text field per column, written under the result name "Orders"
// through a writer of the chosen format ("table" unless "format" says
// otherwise).
#include <optional>
#include <string>
#include <vector>

#include <kre/writer/DynamicWritable.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <kre/zarnEngine/endpointOM/AdminFilters.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>

namespace kre::pool::OM::admin {

using StrStreamWriterPtr = WriterUtil::WriterPtr;
using DynamicWritablePtr = kre::writer::DynamicWritable::Ptr;

class AdminWriter {
public:
    using WriterHeader = std::vector<std::string>;

    // Asks each filter for its columns while the ones before succeeded.
    struct ColumnAdder {
        std::string& _error;
        bool& _result;
        UniqueCols& _uniqueCols;
        Header& _header;

        template <class Filter>
        void operator()(const Filter& filter) const
        {
            if (_result) _result = filter.getDisplayCols(_header, _uniqueCols, _error);
        }
    };

    // With defaultColumnOnly the ten default columns at once, and parse
    // refuses every option.
    explicit AdminWriter(bool defaultColumnOnly);
    ~AdminWriter();
    AdminWriter(const AdminWriter&) = delete;
    AdminWriter& operator=(const AdminWriter&) = delete;

    // "format", "fix", "no-default" and "columns", then the filters'
    // columns. False with the reason in error.
    template <class FilterSet>
    bool parse(AdminArgs& args, FilterSet& filters, std::string& error)
    {
        if (!parseOptions(args, error)) return false;
        if (_fixOnly) return true;
        bool result = true;
        filters.forEachFilter(ColumnAdder{error, result, _uniqueCols, _header});
        return result;
    }

    // The operator's ";"-separated columns: product(<attribute>), bucket,
    // topic, or a FIX tag by number or name; each under a new key only.
    bool parseDisplayColumns(const std::string& columns, UniqueCols& uniqueCols, std::string& error);
    // The ten default columns, their keys entered when a set is given.
    static void addDefaultColumns(Header& header, std::optional<std::reference_wrapper<UniqueCols>> uniqueCols);
    void getWriterHeader(WriterHeader& names) const;

    // One record per order; the writer holds the text.
    template <class Iterator>
    StrStreamWriterPtr write(Iterator first, Iterator last)
    {
        WriterHeader names;
        getWriterHeader(names);
        WriterUtil::initializeWriterForMultiObjects(_wptr, names, "Orders");
        kre::writer::Writer& out = _wptr->getWriter();
        // Each record goes before the next is built.
        for (; first != last; ++first) writeOrder(*first)->write(out);
        return _wptr;
    }

    // The record of one order.
    template <class Order>
    DynamicWritablePtr writeOrder(const Order& order) const
    {
        DynamicWritablePtr record(new kre::writer::DynamicWritable("Order"), QVExplicitInit());
        const kre::fix::bin::TagValueGroup* message = order.message();
        const auto product = order.productPtr();
        resolveColumns();
        for (size_t i = 0; i < _header.size(); ++i) {
            const auto& [name, type] = _header[i];
            std::string value;
            switch (type) {
            case ColumnType::Fix:
                if (message) value = message->asString();
                break;
            case ColumnType::FixTag: value = tagValue(_resolved[i], message); break;
            case ColumnType::ProductAttr:
                if (product) value = productValue(_resolved[i], *product);
                break;
            case ColumnType::Bucket: value = order.bucket(); break;
            case ColumnType::Topic: value = topics(order.requestTopic(), order.responseTopic()); break;
            case ColumnType::OMOwnerId: value = order.omOwnerId(); break;
            }
            addText(*record, name, value);
        }
        return record;
    }

    const Header& header() const noexcept { return _header; }
    const StrStreamWriterPtr& writer() const noexcept { return _wptr; }

private:
    bool parseOptions(AdminArgs& args, std::string& error);
    // Per column, once for all orders: the tag number of a FIX-tag column (0
    // when it names no known tag), the attribute of a product column.
    void resolveColumns() const;
    // The tag's value in the message; "INVALID" for tag 0.
    static std::string tagValue(int tag, const kre::fix::bin::TagValueGroup* message);
    static std::string productValue(int attribute, const kre::product::Data& product);
    static std::string topics(const std::string& request, const std::string& response);
    // A record keeps the first field of a name.
    static void addText(kre::writer::DynamicWritable& record, const std::string& name, const std::string& value);

    Header _header;
    StrStreamWriterPtr _wptr;
    bool _defaultColumnOnly;
    bool _fixOnly = false;
    UniqueCols _uniqueCols;
    mutable std::vector<int> _resolved;
};

}
