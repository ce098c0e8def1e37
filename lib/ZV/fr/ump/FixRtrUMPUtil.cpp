#include <ZV/fr/ump/FixRtrUMPUtil.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

#include <lbm/lbm.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* orEmpty(const char* text) noexcept { return text != nullptr ? text : ""; }

bool report(int rc, uint32_t line, const char* file, const char* topic, const char* optionName,
            const char* optionValue, bool withTopic, bool withOption)
{
    if (rc >= 0) return true;
    const int errnum = lbm_errnum();
    const char* errmsg = lbm_errmsg();
    std::ostream& os = QV_LOG(QVLog::Error);
    os << "LBM/UMP Error @ " << orEmpty(file) << ":" << line << " : (lbm_errnum=" << errnum << ") " << orEmpty(errmsg);
    if (withTopic) os << " for the topic [" << orEmpty(topic) << "]";
    if (withOption)
        os << ", option name [" << orEmpty(optionName) << "] - option value [" << orEmpty(optionValue) << "]";
    os << QVLog::send;
    return false;
}

}

FixRtrUMPUtil::Expression::Expression(const char* pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // "$" at the very end only, as in a POSIX engine.
    _code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY, &error,
                          &offset, nullptr);
    if (_code == nullptr) throw std::invalid_argument(std::string("cannot compile ") + pattern);
}

FixRtrUMPUtil::Expression::~Expression() { pcre2_code_free(static_cast<pcre2_code*>(_code)); }

bool FixRtrUMPUtil::Expression::search(std::string_view text, std::size_t& matchLength,
                                       std::vector<std::string>& groups) const
{
    const auto* code = static_cast<const pcre2_code*>(_code);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
    if (!data) throw std::bad_alloc();
    const char* subject = text.data() != nullptr ? text.data() : "";
    const int found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0, data.get(), nullptr);
    // Below 0: no match, or a limit of the engine reached.
    if (found < 0) return false;
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* at = pcre2_get_ovector_pointer(data.get());
    matchLength = at[1] - at[0];
    groups.clear();
    for (uint32_t g = 1; g <= count; ++g) {
        const bool took = g < static_cast<uint32_t>(found) && at[2 * g] != PCRE2_UNSET;
        groups.emplace_back(took ? std::string(subject + at[2 * g], at[2 * g + 1] - at[2 * g]) : std::string());
    }
    return true;
}

const FixRtrUMPUtil::Expression FixRtrUMPUtil::LBMSrcRE(R"(^LBTRM:([^:]+):([^:]+):([^:]+):([^:]+):([^:]+)\[.*\]$)");
const FixRtrUMPUtil::Expression FixRtrUMPUtil::pattern(R"(^store ([0-9]+) .*(\(quorum lost\))?)");

bool FixRtrUMPUtil::checkReturn(int rc, uint32_t line, const char* file)
{
    return report(rc, line, file, nullptr, nullptr, nullptr, false, false);
}

bool FixRtrUMPUtil::checkReturn(int rc, uint32_t line, const char* file, const char* topic)
{
    return report(rc, line, file, topic, nullptr, nullptr, true, false);
}

bool FixRtrUMPUtil::checkReturn(int rc, uint32_t line, const char* file, const char* optionName,
                                const char* optionValue)
{
    return report(rc, line, file, nullptr, optionName, optionValue, false, true);
}

bool FixRtrUMPUtil::checkReturn(int rc, uint32_t line, const char* file, const char* topic, const char* optionName,
                                const char* optionValue)
{
    return report(rc, line, file, topic, optionName, optionValue, true, true);
}

RWCString FixRtrUMPUtil::getSourceInfo(const char* source)
{
    const std::string_view text = orEmpty(source);
    std::size_t length = 0;
    std::vector<std::string> groups;
    if (LBMSrcRE.search(text, length, groups) && length == text.size())
        return RWCString("host IP " + groups[0] + " with multicast address " + groups[3] + ":" + groups[4]);
    QV_LOG(QVLog::Error) << "Cannot parse LBM source message: " << text << QVLog::send;
    return RWCString("failed to extract the source information");
}

} // namespace kre::router::vumo
