#pragma once
// The context rows of one engine handler, in creation order, and the table
// that finds a row by any market identifier of its symbol's issue (the value
// of tag 7319 of a request).
//
// Single-threaded: the owning handler's dispatcher thread only.
#include <kre/zarnEngine/endpointOM/ContextRow.h>

#include <QVBase/QVHashMap.h>
#include <product/Manager.h>
#include <toolkit/QVLog.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kre::pool::OM {

// The restart recovery's command that lists the symbols still awaiting data.
extern const std::string WaitingSymbolsAdminCommand;
extern const std::string WaitingSymbolsAdminUsage;

template <class MatcherT>
class ContextMgr {
public:
    using ContextRowT = ContextRow<MatcherT>;
    using ContextRowPtr = ContextRowT*;
    using CtxRowPtr = std::shared_ptr<ContextRowT>;
    using ContextTable = QVHashMap<std::string, ContextRowPtr>;
    using ContextRows = std::vector<CtxRowPtr>;
    using SymbolSet = std::set<std::string>;

    struct DefaultPredicate {
        bool operator()(const ContextRowT&) const noexcept { return true; }
    };

    ContextMgr() = default;
    ContextMgr(const ContextMgr&) = delete;
    ContextMgr& operator=(const ContextMgr&) = delete;
    // The rows in creation order, then the table.
    ~ContextMgr()
    {
        for (CtxRowPtr& row : _ctxRows) row.reset();
    }

    // One row per symbol, in the set's (ascending) order; the first failure
    // is logged and ends the walk, leaving the rows made so far.
    bool initialize(const SymbolSet& symbols, MatcherLogMode logMode)
    {
        for (const std::string& symbol : symbols) {
            std::string error;
            if (addContextRow(symbol, logMode, error, true) == nullptr) {
                QV_LOG(QVLog::Error) << error << QVLog::send;
                return false;
            }
        }
        return true;
    }

    // Null, with `error`, when the symbol's product is not found or not its
    // primary listing, or when a market identifier of its issue is taken.
    ContextRowPtr addContextRow(const std::string& mdSymbol, MatcherLogMode logMode, std::string& error,
                                bool lookupDB)
    {
        CtxRowPtr row = std::make_shared<ContextRowT>(logMode);
        const ContextRowInitResult result = row->initialize(mdSymbol);
        if (!(result == ContextRowInitResultTrait::Success)) {
            error = "Initialization failed for mdSymbol {" + mdSymbol + "}. Reason {" + result.asString() + " }";
            return nullptr;
        }
        if (!addToContextTable(*row, error, lookupDB)) return nullptr;
        _ctxRows.push_back(row);
        return row.get();
    }

    // Enters every market identifier of the row's issue. A taken identifier
    // fails the whole row: the identifiers entered before it are taken out
    // again, so that no key names a row that is then discarded.
    bool addToContextTable(ContextRowT& row, std::string& error, bool lookupDB)
    {
        const RWCString& issueID = row.productPtr()->issueID();
        kre::product::Manager::ProductList products;
        if (!kre::product::Manager::instance().getProduct(kre::product::SecurityIdType::IssueID, issueID, products,
                                                          lookupDB)) {
            error = " Could not find a product for IssueID:" + issueID.std();
            return false;
        }
        // By key: a growing table moves its entries.
        std::vector<const std::string*> entered;
        for (const kre::product::ProductPtr& product : products) {
            const std::string& key = product->marketID();
            if (!_ctxTable.insert(typename ContextTable::value_type(key, &row)).second) {
                error = "Duplicate Market ID = " + key;
                for (const std::string* k : entered) _ctxTable.erase(*k);
                return false;
            }
            entered.push_back(&key);
        }
        return true;
    }

    // Maps the product's market identifier to the row of its primary
    // listing; an identifier already in the table keeps its row.
    ContextRowPtr addContextRowMapping(const kre::product::Data& primary, const kre::product::Data& product)
    {
        ContextRowPtr row = findContextRow(primary);
        if (row == nullptr) return nullptr;
        _ctxTable.insert(typename ContextTable::value_type(product.marketID(), row));
        return row;
    }

    ContextRowPtr findContextRow(const kre::product::Data& product) const
    {
        const auto it = _ctxTable.find(product.marketID());
        return it == _ctxTable.end() ? nullptr : it->second;
    }

    ContextTable& contextTable() noexcept { return _ctxTable; }
    const ContextTable& contextTable() const noexcept { return _ctxTable; }
    const ContextRows& contextRows() const noexcept { return _ctxRows; }

    // Calls the functor for every row the predicate accepts, in creation
    // order, and stops at the first false.
    template <class Functor, class Predicate = DefaultPredicate>
    bool forEachContextRow(Functor&& functor, Predicate&& predicate = Predicate())
    {
        for (const CtxRowPtr& row : _ctxRows)
            if (predicate(*row) && !functor(*row)) return false;
        return true;
    }

private:
    ContextTable _ctxTable;
    ContextRows _ctxRows;
};

}
