#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <QVBase/QVHashSet.h>
#include <ZV/fixMessage/fixMessage/ZVFixTime.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>
#include <ZV/utility/core/MilliTime.h>

#include <ZV/utility/core/BaseException.h>
#include <kre/writer/Assertion.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>
#include <toolkit/QVLog.h>

#include <cinttypes>
#include <cstdio>
#include <set>
#include <vector>

namespace kre::pool::OM::admin {

const char* const RouteFailureText = "Error: WLT failed to route event";
const char* const AnswerFailureText = "Error: function did not close IOU, or threw exception";

namespace {

template <class R>
using ResultList = typename WLTAggregator::Types<WLTAdminMgrTraits::Tuple, R>::ResultList;

// The reply for a failed flattening; null when the answers are to be read.
template <class R>
const char* flattenAnswers(const AggList<R>& answers_, ResultList<R>& results_)
{
    switch (WLTAggregator::flattenResultList<WLTAdminMgrTraits::Tuple, R>(answers_, results_,
                                                                           WLTAggregator::NoFailure)) {
    case WLTAggregator::RouteFailure:
        return RouteFailureText;
    case WLTAggregator::IOUFailure:
        return AnswerFailureText;
    default:
        return nullptr;
    }
}

// Which handlers answered with messages, and the distinct texts of those
// worth showing.
class MessageCheck : public boost::static_visitor<void> {
public:
    explicit MessageCheck(int count_) : _count(count_) {}

    void operator()(const Message& message_)
    {
        --_count;
        if (message_.level() == Message::Error) _status = false;
        if (message_.level() != Message::Nil) _msgs.insert(message_);
    }
    void operator()(const WriterResult&) {}

    bool status() const noexcept { return _status; }
    int count() const noexcept { return _count; }
    std::string error() const
    {
        std::string out;
        for (const std::string& text : _msgs) out += text + "\n";
        return out;
    }

private:
    bool _status = true;
    int _count;
    QVHashSet<std::string> _msgs;
};

// The handlers' tables adopted, in answer order, by one new writer of
// their kind.
class WriterAggregate : public boost::static_visitor<void> {
public:
    void operator()(const Message&) {}
    void operator()(const WriterResult& writer_)
    {
        if (!_wptr && writer_) _wptr = WriterUtil::getWriter(writer_->type());
        if (!_wptr || !writer_) throw kre::writer::Assertion("lhs_ && rhs_", __FILE__, __LINE__);
        _wptr->adopt(*writer_);
    }

    const WriterResult& results() const noexcept { return _wptr; }

private:
    WriterResult _wptr;
};

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}

bool convertZVFixTime(std::string& strFixTime_)
{
    size_t begin = 0;
    size_t end = strFixTime_.size();
    while (begin < end && isBlank(strFixTime_[begin])) ++begin;
    while (end > begin && isBlank(strFixTime_[end - 1])) --end;

    // Only the full date and time: a date alone would read as its midnight.
    const size_t length = end - begin;
    if (length == 17 || length == 21) {
        ZVFixTime time;
        time.set(strFixTime_.data() + begin, length, ZVFixTime::Version(ZVFixVersionTraits::FIX4_2));
        const kre::utility::MilliTime mt = time.isValid() ? time.milliTime() : kre::utility::MilliTime();
        if (!!mt) {
            char buffer[40];
            const int n = std::snprintf(buffer, sizeof buffer, "%" PRId64 ".%03u", static_cast<int64_t>(mt.seconds()),
                                        static_cast<unsigned>(mt.milliseconds()));
            strFixTime_.assign(buffer, static_cast<size_t>(n));
            return true;
        }
    }
    QV_LOG(QVLog::Warning) << "convertZVFixTime fail to convert ZVFixTime [" << strFixTime_ << ", " << strFixTime_
                           << "], inconsistency detected!" << QVLog::send;
    return false;
}

bool isTimeTag(const int& tag_)
{
    static const std::set<int> timeTags{60, 7509};
    return timeTags.count(tag_) != 0;
}

std::string singleHandlerAdminResultAggregator(const std::string&, const QVAdminCommandArgList&,
                                               const AggList<SingleHandlerResultPair>& answers_)
{
    ResultList<SingleHandlerResultPair> results;
    if (const char* failure = flattenAnswers<SingleHandlerResultPair>(answers_, results)) return failure;
    std::string last;
    for (const WLTIOU<SingleHandlerResultPair>& slot : results) {
        if (!slot.redeemable()) continue;
        const SingleHandlerResultPair& answer = slot.redeem();
        if (answer.first) return answer.second;
        last = answer.second;
    }
    return last;
}

std::string nonAggAggregator(const std::string&, const QVAdminCommandArgList&,
                             const AggList<NonAggAdminResult>& answers_)
{
    try {
        ResultList<NonAggAdminResult> results;
        if (const char* failure = flattenAnswers<NonAggAdminResult>(answers_, results)) return failure;
        MessageCheck check(static_cast<int>(results.size()));
        for (WLTIOU<NonAggAdminResult>& slot : results)
            if (slot.redeemable()) boost::apply_visitor(check, slot.redeem());
        if (!check.status() || check.count() == 0) return check.error();
        WriterAggregate merged;
        for (WLTIOU<NonAggAdminResult>& slot : results)
            if (slot.redeemable()) boost::apply_visitor(merged, slot.redeem());
        return merged.results()->asString();
    } catch (const kre::utility::BaseException& e) {
        QV_LOG(QVLog::Error) << e.why() << "\n" << QVLog::send;
        return std::string("Assertion thrown from KREWriter: ") + e.why();
    }
}

std::string multiHandlersAgg(const std::string&, const QVAdminCommandArgList&, const AggList<std::string>& answers_)
{
    std::vector<const std::string*> collected;
    for (const auto& entry : answers_) {
        const auto& slots = boost::get<1>(entry);
        if (slots.empty()) return RouteFailureText;
        bool ended = false;
        for (const WLTIOU<std::string>& slot : slots) {
            if (slot.exception()) return AnswerFailureText;
            if (slot.cmdNotPresent()) {
                ended = true;
                break;
            }
            if (slot.redeemable()) collected.push_back(&slot.redeem());
        }
        if (ended) break;
    }
    if (collected.empty()) return std::string();
    bool allEqual = true;
    for (const std::string* answer : collected) allEqual = allEqual && *answer == *collected.front();
    if (allEqual) return *collected.front();
    std::string joined;
    for (const std::string* answer : collected) joined += *answer;
    return joined;
}

}
