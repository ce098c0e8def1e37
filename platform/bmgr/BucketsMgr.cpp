#include <bmgr/BucketsMgr.h>

#include <sstream>

#include <app/base/DataFile.h>
#include <toolkit/QVLog.h>

namespace kre::bmgr {

namespace {

// "A-M" or "Q".
bool parseRange(const std::string& text, unsigned char& first, unsigned char& last)
{
    if (text.size() == 1) {
        first = last = static_cast<unsigned char>(text[0]);
        return true;
    }
    if (text.size() == 3 && text[1] == '-') {
        first = static_cast<unsigned char>(text[0]);
        last = static_cast<unsigned char>(text[2]);
        return true;
    }
    return false;
}

} // namespace

BucketsMgr& BucketsMgr::instance()
{
    static BucketsMgr mgr;
    return mgr;
}

const RWCString& BucketsMgr::className()
{
    static const RWCString name("BucketsMgr");
    return name;
}

bool BucketsMgr::initialize(const QVHDOMElementPtr& config)
{
    if (!config) {
        QV_LOG(QVLog::Error) << "No configuration for {" << className() << "}" << QVLog::send;
        return false;
    }
    for (const QVHDOMElementPtr& file : config->getChildElements("DataFile")) {
        std::string path;
        file->getValue(path, "");
        std::string error;
        if (!load(path, error)) {
            QV_LOG(QVLog::Error) << "Could not load buckets: " << error << QVLog::send;
            return false;
        }
    }
    return true;
}

bool BucketsMgr::overlaps(const std::vector<Range>& ranges, unsigned char first, unsigned char last)
{
    for (const Range& r : ranges) {
        if (first <= r.last && r.first <= last) return true;
    }
    return false;
}

bool BucketsMgr::load(const std::string& path, std::string& error)
{
    std::lock_guard<std::mutex> guard(_mutex);
    std::vector<Range> all = _ranges;
    const bool ok = kre::app::core::readDataFile(
        path,
        [&](const std::string& line, std::string& reason) {
            std::istringstream words(line);
            std::string range;
            std::string extra;
            Range r{std::string(), 0, 0};
            words >> r.name;
            if (!(words >> range) || (words >> extra) || !parseRange(range, r.first, r.last) || r.first > r.last) {
                reason = "expected a bucket name and a range such as A-M";
                return false;
            }
            for (const Range& known : all) {
                if (known.name == r.name) {
                    reason = "bucket {" + r.name + "} given twice";
                    return false;
                }
            }
            if (overlaps(all, r.first, r.last)) {
                reason = "range of bucket {" + r.name + "} overlaps another bucket";
                return false;
            }
            all.push_back(r);
            return true;
        },
        error);
    if (ok) _ranges = std::move(all);
    return ok;
}

bool BucketsMgr::addBucket(const std::string& name, char first, char last)
{
    const auto f = static_cast<unsigned char>(first);
    const auto l = static_cast<unsigned char>(last);
    std::lock_guard<std::mutex> guard(_mutex);
    if (name.empty() || f > l || overlaps(_ranges, f, l)) return false;
    for (const Range& r : _ranges) {
        if (r.name == name) return false;
    }
    _ranges.push_back({name, f, l});
    return true;
}

bool BucketsMgr::bucketExists(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(_mutex);
    for (const Range& r : _ranges) {
        if (r.name == name) return true;
    }
    return false;
}

const BucketsMgr::Range* BucketsMgr::rangeOf(const RWCString& mdSymbol) const
{
    if (mdSymbol.isNull()) return nullptr;
    const auto c = static_cast<unsigned char>(mdSymbol[0]);
    for (const Range& r : _ranges) {
        if (r.first <= c && c <= r.last) return &r;
    }
    return nullptr;
}

bool BucketsMgr::addProduct(const kre::product::Data& product, std::string& bucket)
{
    return getBucket(product, bucket, true);
}

bool BucketsMgr::getBucket(const kre::product::Data& product, std::string& bucket, bool place)
{
    std::lock_guard<std::mutex> guard(_mutex);
    const std::string& symbol = product.mdSymbol().std();
    auto it = _placements.find(symbol);
    if (it != _placements.end()) {
        bucket = it->second;
        return true;
    }
    if (!place) return false;
    const Range* r = rangeOf(product.mdSymbol());
    if (!r) return false;
    _placements.emplace(symbol, r->name);
    bucket = r->name;
    return true;
}

void BucketsMgr::reset()
{
    std::lock_guard<std::mutex> guard(_mutex);
    _ranges.clear();
    _placements.clear();
}

} // namespace kre::bmgr
