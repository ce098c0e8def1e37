#pragma once
// Joins the answers of one fanned-out command. The list holds one entry per
// command tuple sent, each with one slot per handler it went to. Each
// handler gets an Element on its own slot; the completion runs with all
// slots in their final state on whichever thread lets go of the last
// reference. There is no waiting: a slot nobody answered is marked failed
// when its element goes.
#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVManagedPointer.h>

#include "WLTIOU.h"

template <class Tuple, class R, template <class, class> class List = QVFastList>
class WLTBarrierList {
public:
    using ResultListElement = WLTIOU<R>;
    // The slots of one tuple, in the order they were assigned.
    using ResultDispatchList = List<ResultListElement, QVFastListO1Size>;
    using ResultTuple = boost::tuple<Tuple, ResultDispatchList>;
    // The entries, in the order the tuples were added.
    using ResultList = List<ResultTuple, QVFastListO1Size>;
    using Function = boost::function<void(ResultList&)>;
    using Ptr = QVManagedPointer<WLTBarrierList, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    class Element {
    public:
        Element(const Ptr& list, typename ResultDispatchList::iterator i) : _listPtr(list), _i(i) {}
        Element(const Element&) = delete;
        Element& operator=(const Element&) = delete;

        ~Element()
        {
            if (!_i->closed() && !_i->error())
                _i->setException();
            // May complete the list on this thread.
            _listPtr.unset();
        }

        ResultListElement& iou() { return *_i; }
        bool close(const R& value) { return _i->close(value); }

    private:
        Ptr _listPtr;
        typename ResultDispatchList::iterator _i;
    };

    using ElementPtr = QVManagedPointer<Element, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    explicit WLTBarrierList(const Function& completion) : _func(completion) {}
    WLTBarrierList(const WLTBarrierList&) = delete;
    WLTBarrierList& operator=(const WLTBarrierList&) = delete;

    // Members go after this: the function first, then the entries.
    ~WLTBarrierList()
    {
        if (_func)
            _func(_list);
    }

    static Ptr makePtr(const Function& completion) { return Ptr(new WLTBarrierList(completion), QVExplicitInit()); }

    // Only the thread that fans the command out adds entries and slots.
    void addTuple(const Tuple& tuple) { _list.push_back(ResultTuple(tuple, ResultDispatchList())); }

    // A fresh slot at the back of the last entry; at least one tuple must
    // have been added. Only list links change, so handlers may be writing
    // earlier slots meanwhile.
    static ElementPtr assignElementPtr(const Ptr& list)
    {
        ResultDispatchList& slots = boost::get<1>(list->_list.back());
        slots.push_back(ResultListElement());
        typename ResultDispatchList::iterator last = slots.end();
        --last;
        return ElementPtr(new Element(list, last), QVExplicitInit());
    }

private:
    ResultList _list;
    Function _func;
};

// The names every user of one command's slots needs.
template <class Tuple, class R>
struct WLTSlotTypes {
    using List = WLTBarrierList<Tuple, R, QVFastList>;
    using ElementPtr = typename List::ElementPtr;
    using ResultPtr = ElementPtr;
    // What the aggregator gets: every entry with its slots.
    using AggList = typename List::ResultList;
    using ResultList = AggList;
};
