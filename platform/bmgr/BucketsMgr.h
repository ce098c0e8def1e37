#pragma once
// Stand-in for the framework's bucket manager: it places each product in a
// bucket (the unit by which symbols are shared out among engine handlers)
// by the first character of its md symbol, and remembers the placement.
//
// Configuration (the block is handed to initialize):
//
//     <BucketsMgr><DataFile>buckets.txt</DataFile></BucketsMgr>
//
// Bucket file: one bucket a line, its name and the range of first
// characters of the md symbols it takes, both ends included (byte order):
//
//     # comment
//     AtoM A-M
//     NtoZ N-Z
//     DIGITS 0-9
//
// A single character ("Q") is a range of one. Ranges may not overlap and a
// name may not be given twice. Blank lines and '#' lines are skipped.
// testdata/refdata/buckets.txt is a sample.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <product/Data.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::bmgr {

class BucketsMgr {
public:
    static BucketsMgr& instance();
    // "BucketsMgr", the name of its configuration block.
    static const RWCString& className();

    // False, with an Error logged, when a bucket file fails.
    bool initialize(const QVHDOMElementPtr& config);
    // Adds the buckets of one file; on failure nothing is added and `error`
    // names the file and line.
    bool load(const std::string& path, std::string& error);
    // False for an empty name, a name already known, first > last, or a
    // range that overlaps another bucket's.
    bool addBucket(const std::string& name, char first, char last);
    bool bucketExists(const std::string& name) const;

    // Places the product in the bucket that takes its md symbol and fills
    // in the bucket's name; false, leaving `bucket`, when no bucket does.
    // A product placed before keeps its bucket.
    bool addProduct(const kre::product::Data& product, std::string& bucket);
    // The bucket the product was placed in. One not placed yet is placed
    // now when `place` is set; otherwise, or when no bucket takes it, the
    // answer is false and `bucket` is left.
    bool getBucket(const kre::product::Data& product, std::string& bucket, bool place);

    // Drops every bucket and placement (tests).
    void reset();

private:
    struct Range {
        std::string name;
        unsigned char first;
        unsigned char last;
    };

    BucketsMgr() = default;
    const Range* rangeOf(const RWCString& mdSymbol) const;
    static bool overlaps(const std::vector<Range>& ranges, unsigned char first, unsigned char last);

    mutable std::mutex _mutex;
    std::vector<Range> _ranges;
    std::map<std::string, std::string> _placements;  // md symbol to bucket
};

} // namespace kre::bmgr
