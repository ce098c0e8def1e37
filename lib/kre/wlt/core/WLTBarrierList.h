#pragma once
// Joins the answers of one fanned-out command. Each handler gets an Element
// on its own slot; the completion runs with all slots in their final state
// on whichever thread lets go of the last reference. There is no waiting:
// a slot nobody answered is marked failed when its element goes.
#include <boost/function.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVManagedPointer.h>

#include "WLTIOU.h"

template <class R>
class WLTBarrierList {
public:
    using ResultListElement = WLTIOU<R>;
    using ResultList = QVFastList<ResultListElement, QVFastListO1Size>;
    using Function = boost::function<void(ResultList&)>;
    using Ptr = QVManagedPointer<WLTBarrierList, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    class Element {
    public:
        Element(const Ptr& list, typename ResultList::iterator i) : _listPtr(list), _i(i) {}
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
        typename ResultList::iterator _i;
    };

    using ElementPtr = QVManagedPointer<Element, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    explicit WLTBarrierList(const Function& completion) : _func(completion) {}
    WLTBarrierList(const WLTBarrierList&) = delete;
    WLTBarrierList& operator=(const WLTBarrierList&) = delete;

    // Members go after this: the function first, then the answers and nodes.
    ~WLTBarrierList()
    {
        if (_func)
            _func(_list);
    }

    static Ptr makePtr(const Function& completion) { return Ptr(new WLTBarrierList(completion), QVExplicitInit()); }

    // Appends a fresh slot; only the thread that fans the command out calls it.
    static ElementPtr assignElementPtr(const Ptr& list)
    {
        ResultList& l = list->_list;
        l.push_back(ResultListElement());
        typename ResultList::iterator last = l.end();
        --last;
        return ElementPtr(new Element(list, last), QVExplicitInit());
    }

private:
    ResultList _list;
    Function _func;
};
