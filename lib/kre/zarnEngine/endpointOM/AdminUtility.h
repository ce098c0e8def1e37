#pragma once
// Field utilities of the administration commands, the answer types of the
// engine's commands and the aggregators that turn every handler's answer
// into the one reply text.
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTAggregator.h>
#include <kre/writer/DynamicWritable.h>
#include <kre/writer/StrStreamWriter.h>
#include <rw/RWCString.h>

namespace kre::pool::OM::admin {

// Replies to a request that the framework could not complete.
extern const char* const RouteFailureText;   // "Error: WLT failed to route event"
extern const char* const AnswerFailureText;  // "Error: function did not close IOU, or threw exception"

// (found, text): the answer of a command addressed to one order.
using SingleHandlerResultPair = std::pair<bool, std::string>;

// A text answer with its level.
class Message {
public:
    enum Level { Nil = 0, Info = 1, Error = 2 };

    Message(const std::string& msg_, Level level_) : _msg(msg_), _level(level_) {}

    Level level() const noexcept { return _level; }
    operator const std::string&() const noexcept { return _msg; }

private:
    std::string _msg;
    Level _level;
};

// A formatted table.
using WriterResult = QVManagedPointer<kre::writer::StrStreamWriter>;

// A message or a table. Plain text makes an Error message.
class Variant : public boost::variant<Message, WriterResult> {
public:
    using Base = boost::variant<Message, WriterResult>;

    Variant(const Message& message_) : Base(message_) {}
    Variant(const WriterResult& writer_) : Base(writer_) {}
    Variant(const std::string& text_) : Base(Message(text_, Message::Error)) {}
    Variant(const RWCString& text_) : Base(Message(text_.std(), Message::Error)) {}
    Variant(const char* text_) : Base(Message(text_, Message::Error)) {}
};

// Answers not merged with other handlers' answers.
using NonAggAdminResult = Variant;

template <class R>
using AggList = typename WLTAggregator::Types<WLTAdminMgrTraits::Tuple, R>::AggList;

// The answer of the first handler that found the order; when none did, the
// last answer.
std::string singleHandlerAdminResultAggregator(const std::string& name_, const QVAdminCommandArgList& args_,
                                               const AggList<SingleHandlerResultPair>& answers_);
// Every distinct Error or Info message when any answer is an Error message
// or all are messages; otherwise the tables merged into one.
std::string nonAggAggregator(const std::string& name_, const QVAdminCommandArgList& args_,
                             const AggList<NonAggAdminResult>& answers_);
// One text when every answer is the same, else all answers joined.
std::string multiHandlersAgg(const std::string& name_, const QVAdminCommandArgList& args_,
                             const AggList<std::string>& answers_);

// The administrator's user id for the requests of an administrative
// cancel or replace: the operator of the running command (AdminMgr); it
// may be empty.
std::string getAdminUserID();

// The "-r" list: tag numbers separated by ";" (empty pieces skipped, blanks
// around a number allowed), appended to tags_ in text order. False at the
// first piece that is no number; the tags before it stay appended.
bool parseRemoveTags(const std::string& tagsStr_, std::vector<int>& tags_);

// The "-t" list: tag=value pairs separated by ";" replace the group's
// content. False, with "Error parsing tag value group [<text>]" in error_,
// when no pair was read.
bool setTagValueGroup(kre::fix::bin::TagValueGroup& tvg_, const std::string& tvgStr_, std::string& error_);

// An operator's time, [YYYYMMDD- or MMDD-]HH:MM[:SS][.mmm][[zone]], blanks
// around it allowed, rewritten into YYYYMMDD-HH:MM:SS.mmm: the missing date
// parts from today's local date, missing seconds and milliseconds zero. A
// zone (a name of the time-zone service) only sets offset_, the seconds
// that turn that zone's wall-clock time at the given moment into UTC; 0
// without one. False, changing neither argument, for a text not of that
// form; the pieces are not checked further (1:2 gives ...-1:2:00.000).
bool standardizeZVFixTime(std::string& strFixTime_, int& offset_);

// An operator's or a message's time (standardizeZVFixTime) rewritten into
// the form that compares: the seconds since the Unix epoch in decimal,
// ".", the milliseconds in three digits, e.g. "20240102-10:30:00.050"
// gives "1704191400.050". Equal moments give equal texts and the texts
// order as numbers. A text that is no such time (or lies before the epoch)
// is logged at Warning and the result is false; the text is left in its
// standard form when it had one, else as it was.
bool convertZVFixTime(std::string& strFixTime_);

// The clock whose local date fills in the date of an operator's time: the
// system's unless a test sets its own (an empty clock restores it).
using AdminClock = std::function<std::time_t()>;
void setAdminClock(const AdminClock& clock_);

class AdminFilterSet;

// One record "Order" holding one text field.
QVManagedPointer<kre::writer::DynamicWritable> addField(const std::string& colName_, const std::string& colVal_);
// The text of a one-row table of the column "OrderUUId" holding colVal_
// (the field named colName_); "table format is not supported" when no table
// writer is registered.
std::string printSingleColTable(const std::string& colName_, const std::string& colVal_);

// Whether at least one filter of the set holds criteria.
bool isFilteringON(AdminFilterSet& filterSet_);

// Whether the tag's values are FIX times: TransactTime (60) and 7509.
bool isTimeTag(const int& tag_);
// Enters the time tags; run once at load time.
bool addTimeTags();

}
