#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <QVBase/QVHashSet.h>
#include <ZV/fixMessage/fixMessage/ZVFixTime.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>
#include <ZV/utility/core/MilliTime.h>

#include <ZV/utility/core/BaseException.h>
#include <kre/writer/Assertion.h>
#include <kre/writer/FieldNameValuePair.h>
#include <kre/zarnEngine/endpointOM/AdminFilterSet.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>
#include <ZV/utility/core/StringConverter.h>
#include <app/base/AdminMgr.h>
#include <toolkit/QVLog.h>
#include <tz/TimeZone.h>

#include <algorithm>
#include <cinttypes>
#include <mutex>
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

std::mutex clockMutex;
AdminClock adminClock;

std::time_t now()
{
    std::lock_guard<std::mutex> lock(clockMutex);
    return adminClock ? adminClock() : std::time(nullptr);
}

}

// Built before addTag below, which fills it.
std::set<int> _timeTags;

bool addTimeTags()
{
    _timeTags.insert(60);
    _timeTags.insert(7509);
    return true;
}

const bool addTag = addTimeTags();

std::string getAdminUserID()
{
    std::string user = kre::app::core::AdminMgr::getAdminTTYOwner();
    if (user.empty()) user = kre::app::core::AdminMgr::getAdminUserID();
    return user;
}

bool parseRemoveTags(const std::string& tagsStr_, std::vector<int>& tags_)
{
    size_t from = 0;
    while (from <= tagsStr_.size()) {
        const size_t at = std::min(tagsStr_.find(';', from), tagsStr_.size());
        if (at > from) {
            int tag = 0;
            if (!kre::utility::convertFromString<int>(tagsStr_.substr(from, at - from).c_str(), tag)) return false;
            tags_.push_back(tag);
        }
        from = at + 1;
    }
    return true;
}

bool setTagValueGroup(kre::fix::bin::TagValueGroup& tvg_, const std::string& tvgStr_, std::string& error_)
{
    // The text parser takes a pair only with its closing ";", which an
    // operator may leave off the last one: without it that pair would be
    // dropped unseen.
    if (!tvgStr_.empty() && tvgStr_.back() != ';')
        tvg_.setAsciiBuffer(tvgStr_ + ";", '=', ';', false);
    else
        tvg_.setAsciiBuffer(tvgStr_, '=', ';', false);
    if (!tvg_.asString().empty()) return true;
    error_ = "Error parsing tag value group [" + tvgStr_ + "]";
    return false;
}

void setAdminClock(const AdminClock& clock_)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    adminClock = clock_;
}

bool standardizeZVFixTime(std::string& strFixTime_, int& offset_)
{
    size_t begin = 0;
    size_t end = strFixTime_.size();
    while (begin < end && isBlank(strFixTime_[begin])) ++begin;
    while (end > begin && isBlank(strFixTime_[end - 1])) --end;
    std::string str1 = strFixTime_.substr(begin, end - begin);
    std::string strYear, strDate, strHourMin, strSec, strMilliSec, strZone, strHourMinSec;

    const size_t bracket = str1.find('[');
    if (bracket != std::string::npos) {
        if (str1.back() != ']' || bracket + 1 == str1.size()) return false;
        strZone = str1.substr(bracket + 1, str1.size() - bracket - 2);
        str1.resize(bracket);
    }
    if (str1.empty()) return false;

    const size_t dot = str1.find('.');
    if (dot != std::string::npos) {
        if (dot + 1 == str1.size()) return false;
        strMilliSec = str1.substr(dot + 1);
        str1.resize(dot);
        if (dot == 0) return false;
    }

    if (str1.find(':') != std::string::npos) {
        const size_t dash = str1.find('-');
        if (dash != std::string::npos) {
            strHourMinSec = str1.substr(dash + 1);
            str1.resize(dash);
        } else {
            strHourMinSec = std::move(str1);
            str1.clear();
        }
    }

    const auto colons = std::count(strHourMinSec.begin(), strHourMinSec.end(), ':');
    if (colons > 2) return false;
    if (colons == 1) {
        const size_t colon = strHourMinSec.find(':');
        if (colon == 0 || colon + 1 == strHourMinSec.size()) return false;
        strHourMin = strHourMinSec;
    } else {
        if (strHourMinSec.empty()) return false;
        const size_t last = strHourMinSec.rfind(':');
        if (last == std::string::npos) {
            strSec = strHourMin = strHourMinSec;
        } else {
            if (last == 0 || last + 1 == strHourMinSec.size()) return false;
            strSec = strHourMinSec.substr(last + 1);
            strHourMin = strHourMinSec.substr(0, last);
        }
    }
    if (!strHourMin.empty()) {
        const size_t colon = strHourMin.find(':');
        if (colon == 0 || (colon != std::string::npos && colon + 1 == strHourMin.size())) return false;
    }

    switch (str1.size()) {
    case 0: break;
    case 4: strDate = str1; break;
    case 8:
        strYear = str1.substr(0, 4);
        strDate = str1.substr(4);
        break;
    default: return false;
    }
    if (!strZone.empty() && !kre::utility::TimeZone::localeIsValid(strZone)) return false;

    const std::time_t current = now();
    std::tm local{};
    localtime_r(&current, &local);
    char year[16];
    char date[16];
    std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
    std::snprintf(date, sizeof date, "%02d%02d", local.tm_mon + 1, local.tm_mday);
    std::string result = (strYear.empty() ? std::string(year) : strYear) + (strDate.empty() ? std::string(date) : strDate) +
                         "-" + strHourMin + ":" + (strSec.empty() ? std::string("00") : strSec) + "." +
                         (strMilliSec.empty() ? std::string("000") : strMilliSec);
    // The offset of the moment given, not of now: a winter time read in
    // summer is still a winter time.
    offset_ = strZone.empty() ? 0 : kre::utility::TimeZone::getOffset(strZone, result, true);
    strFixTime_ = std::move(result);
    return true;
}

bool convertZVFixTime(std::string& strFixTime_)
{
    const std::string origStrFixTime = strFixTime_;
    int offset = 0;
    if (standardizeZVFixTime(strFixTime_, offset)) {
        ZVFixTime time;
        time.set(strFixTime_, ZVFixTime::Version(ZVFixVersionTraits::FIX4_2));
        const kre::utility::MilliTime mt = time.isValid() ? time.milliTime() : kre::utility::MilliTime();
        if (!!mt) {
            // All 64 bits: cut to 32 the seconds would wrap in 2106.
            char buffer[40];
            const int n = std::snprintf(buffer, sizeof buffer, "%" PRId64 ".%03u",
                                        static_cast<int64_t>(mt.seconds()) + offset,
                                        static_cast<unsigned>(mt.milliseconds()));
            strFixTime_.assign(buffer, static_cast<size_t>(n));
            return true;
        }
    }
    QV_LOG(QVLog::Warning) << "convertZVFixTime fail to convert ZVFixTime [" << origStrFixTime << ", "
                           << strFixTime_ << "], inconsistency detected!" << QVLog::send;
    return false;
}

QVManagedPointer<kre::writer::DynamicWritable> addField(const std::string& colName_, const std::string& colVal_)
{
    QVManagedPointer<kre::writer::DynamicWritable> record(new kre::writer::DynamicWritable("Order"), QVExplicitInit());
    record->addField(kre::writer::makeFieldNameValuePairPtr<std::string>(colVal_, false, colName_.c_str(), "colVal_"));
    return record;
}

std::string printSingleColTable(const std::string& colName_, const std::string& colVal_)
{
    WriterUtil::WriterPtr writer = WriterUtil::getWriter("table");
    if (!writer) return "table format is not supported";
    WriterUtil::initializeWriterForMultiObjects(writer, {"OrderUUId"}, "Orders");
    addField(colName_, colVal_)->write(writer->getWriter());
    return writer->asString();
}

bool isFilteringON(AdminFilterSet& filterSet_)
{
    bool result = false;
    filterSet_.forEachFilter(FilterValidator{result});
    return result;
}

bool isTimeTag(const int& tag_)
{
    return _timeTags.count(tag_) != 0;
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
