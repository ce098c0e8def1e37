#include <app/base/QVNetPersistence.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <lmdb.h>
#include <sys/file.h>
#include <unistd.h>

#include <toolkit/QVLog.h>

namespace {

// Stored before every record's bytes; the reason (set-aside store only)
// follows it, then the record's bytes.
struct Header {
    uint32_t replayCount;
    uint32_t reasonLen;
};

constexpr size_t kMiB = size_t(1) << 20;
// Per-unit allowance for page headers, node headers and the copy-on-write
// pages of a commit; the map doubles at need beyond it.
constexpr unsigned long kUnitOverhead = 64;
constexpr size_t kInitialMapCap = size_t(64) << 30;
constexpr int kMapRetries = 16;

// MDB_INTEGERKEY keys: native unsigned int.
MDB_val keyOf(unsigned int& seq) { return MDB_val{sizeof(seq), &seq}; }

struct Parsed {
    Header header{};
    const char* reason = nullptr;
    const char* data = nullptr;
    size_t dataLen = 0;
};

bool parse(const MDB_val& v, Parsed& out)
{
    if (v.mv_size < sizeof(Header)) return false;
    std::memcpy(&out.header, v.mv_data, sizeof(Header));
    if (v.mv_size - sizeof(Header) < out.header.reasonLen) return false;
    out.reason = static_cast<const char*>(v.mv_data) + sizeof(Header);
    out.data = out.reason + out.header.reasonLen;
    out.dataLen = v.mv_size - sizeof(Header) - out.header.reasonLen;
    return true;
}

// Reserves room for one value and writes header, reason and bytes into it.
int putValue(MDB_txn* txn, MDB_dbi dbi, unsigned int seq, unsigned flags, uint32_t replayCount,
             const std::string& reason, const char* data, size_t len)
{
    MDB_val k = keyOf(seq);
    MDB_val v{sizeof(Header) + reason.size() + len, nullptr};
    int rc = mdb_put(txn, dbi, &k, &v, flags | MDB_RESERVE);
    if (rc != MDB_SUCCESS) return rc;
    Header h{replayCount, static_cast<uint32_t>(reason.size())};
    char* out = static_cast<char*>(v.mv_data);
    std::memcpy(out, &h, sizeof h);
    if (!reason.empty()) std::memcpy(out + sizeof h, reason.data(), reason.size());
    if (len) std::memcpy(out + sizeof h + reason.size(), data, len);
    return MDB_SUCCESS;
}

size_t roundUpMiB(size_t n) { return (n + kMiB - 1) / kMiB * kMiB; }

} // namespace

struct QVNetLmdbPersistence::Txn {
    MDB_txn* txn = nullptr;
    Txn() = default;
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    ~Txn()
    {
        if (txn) mdb_txn_abort(txn);
    }
    int begin(MDB_env* env, unsigned flags) { return mdb_txn_begin(env, nullptr, flags, &txn); }
    int commit()
    {
        int rc = mdb_txn_commit(txn);
        txn = nullptr;
        return rc;
    }
};

struct QVNetLmdbPersistence::Record {
    Header header{};
    std::string reason;
    std::string data;
};

QVNetLmdbPersistence::~QVNetLmdbPersistence()
{
    close();
}

bool QVNetLmdbPersistence::validName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
}

unsigned long QVNetLmdbPersistence::unitsFor(unsigned long len) const noexcept
{
    return len == 0 ? 1 : (len - 1) / _recordSize + 1;
}

void QVNetLmdbPersistence::logFailure(const char* what, unsigned int seq, int rc) const
{
    QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "}: cannot " << what << " record {" << seq
                         << "}: " << mdb_strerror(rc) << QVLog::send;
}

bool QVNetLmdbPersistence::reserveMap(unsigned long capacity)
{
    unsigned long perUnit = _recordSize + kUnitOverhead;
    size_t want = 0;
    if (__builtin_mul_overflow(capacity, perUnit, &want) || __builtin_mul_overflow(want, size_t(2), &want) ||
        want > kInitialMapCap)
        want = kInitialMapCap;
    want = roundUpMiB(want + kMiB);
    if (want <= _mapSize) return true;
    int rc = mdb_env_set_mapsize(_env, want);
    if (rc != MDB_SUCCESS) {
        QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "}: cannot grow the map to " << want
                             << " bytes: " << mdb_strerror(rc) << QVLog::send;
        return false;
    }
    _mapSize = want;
    return true;
}

bool QVNetLmdbPersistence::makeRoom(unsigned long needed, unsigned long& capacity, unsigned& growths)
{
    capacity = _capacity;
    growths = 0;
    if (needed <= capacity) return true;
    if (_increment == 0) {
        QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "} is full and may not grow: " << _used << " of "
                             << _capacity << " records used" << QVLog::send;
        return false;
    }
    const unsigned long steps = (needed - capacity + _increment - 1) / _increment;
    capacity += steps * _increment;
    growths = static_cast<unsigned>(steps);
    return reserveMap(capacity);
}

template <class Body>
int QVNetLmdbPersistence::writeTxn(const char* what, unsigned int seq, Body&& body)
{
    for (int attempt = 0;; ++attempt) {
        int rc;
        {
            Txn t;
            rc = t.begin(_env, 0);
            if (rc == MDB_SUCCESS) {
                rc = body(t.txn);
                if (rc == MDB_SUCCESS) rc = t.commit();
            }
        }
        if (rc == MDB_MAP_FULL && attempt < kMapRetries && _mapSize <= std::numeric_limits<size_t>::max() / 2) {
            // No transaction is open in this process here (every one runs
            // under the mutex), as resizing requires.
            int src = mdb_env_set_mapsize(_env, _mapSize * 2);
            if (src == MDB_SUCCESS) {
                _mapSize *= 2;
                continue;
            }
        } else if (rc == MDB_MAP_RESIZED && attempt < kMapRetries) {
            if (mdb_env_set_mapsize(_env, 0) == MDB_SUCCESS) {
                MDB_envinfo info;
                mdb_env_info(_env, &info);
                _mapSize = info.me_mapsize;
                continue;
            }
        }
        if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) logFailure(what, seq, rc);
        return rc;
    }
}

bool QVNetLmdbPersistence::initialize(QVNetID const& name, std::string const& path, unsigned long recordSize,
                                      int maxRecords, int autoIncrement, int safetyLevel, int /*fragmentationPolicy*/)
{
    std::lock_guard<std::mutex> lock(_mutex);
    closeLocked();
    _name = name;
    _path = path;

    const char* refusal = nullptr;
    if (!validName(name.asString()))
        refusal = "the name must be non-empty without '/' or \"..\"";
    else if (path.empty())
        refusal = "the path is empty";
    else if (recordSize == 0)
        refusal = "the record size is 0";
    else if (maxRecords <= 0)
        refusal = "the number of records is not positive";
    else if (autoIncrement < 0)
        refusal = "the increment is negative";
    else if (safetyLevel < 0)
        refusal = "the safety level is negative";
    if (refusal) {
        QV_LOG(QVLog::Error) << "Cannot open persistent queue {" << name << "} in {" << path << "}: " << refusal
                             << " (record size " << recordSize << ", records " << maxRecords << ", increment "
                             << autoIncrement << ", safety level " << safetyLevel << ")" << QVLog::send;
        return false;
    }

    const std::string dir = path + "/" + name.asString();
    auto refuse = [&](const std::string& why) {
        QV_LOG(QVLog::Error) << "Cannot open persistent queue {" << name << "} in {" << dir << "}: " << why
                             << QVLog::send;
        closeLocked();
        return false;
    };

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return refuse(ec.message());
    _lockFd = ::open((dir + "/queue.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (_lockFd < 0) return refuse(std::strerror(errno));
    // flock conflicts between two opens of the same file even within one
    // process, which a second environment on the same files must never be.
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0)
        return refuse(errno == EWOULDBLOCK ? "the queue is open elsewhere" : std::strerror(errno));

    _recordSize = recordSize;
    _increment = static_cast<unsigned long>(autoIncrement);
    _capacity = static_cast<unsigned long>(maxRecords);

    int rc = mdb_env_create(&_env);
    if (rc != MDB_SUCCESS) {
        _env = nullptr;
        return refuse(mdb_strerror(rc));
    }
    mdb_env_set_maxdbs(_env, 2);
    if (!reserveMap(_capacity)) return refuse("cannot size the map");
    unsigned flags = MDB_NOTLS;
    if (safetyLevel == 0)
        flags |= MDB_NOSYNC;
    else if (safetyLevel == 1)
        flags |= MDB_NOMETASYNC;
    rc = mdb_env_open(_env, dir.c_str(), flags, 0644);
    if (rc != MDB_SUCCESS) return refuse(mdb_strerror(rc));
    // Reader slots of a killed process would otherwise pin old pages.
    int dead = 0;
    mdb_reader_check(_env, &dead);
    MDB_envinfo info;
    mdb_env_info(_env, &info);
    _mapSize = info.me_mapsize;

    unsigned int highest = 0;
    bool malformed = false;
    {
        Txn t;
        rc = t.begin(_env, 0);
        if (rc == MDB_SUCCESS) rc = mdb_dbi_open(t.txn, "events", MDB_CREATE | MDB_INTEGERKEY, &_events);
        if (rc == MDB_SUCCESS) rc = mdb_dbi_open(t.txn, "setAside", MDB_CREATE | MDB_INTEGERKEY, &_setAside);
        for (MDB_dbi dbi : {_events, _setAside}) {
            MDB_cursor* cursor = nullptr;
            if (rc == MDB_SUCCESS) rc = mdb_cursor_open(t.txn, dbi, &cursor);
            if (rc != MDB_SUCCESS) break;
            MDB_val k, v;
            for (int c = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); c == MDB_SUCCESS;
                 c = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
                unsigned int seq;
                std::memcpy(&seq, k.mv_data, sizeof seq);
                if (seq > highest) highest = seq;
                Parsed p;
                malformed |= !parse(v, p);
                if (dbi == _events) {
                    ++_count;
                    _used += unitsFor(p.dataLen);
                } else {
                    ++_setAsideCount;
                }
            }
            mdb_cursor_close(cursor);
        }
        if (rc == MDB_SUCCESS) rc = t.commit();
    }
    if (rc != MDB_SUCCESS) return refuse(mdb_strerror(rc));
    if (malformed)
        QV_LOG(QVLog::Warning) << "Persistent queue {" << name << "} holds malformed records; they read as empty"
                               << QVLog::send;
    _nextSeq = highest + 1; // 0 (exhausted) after the highest number
    if (_used > _capacity) {
        unsigned long missing = _used - _capacity;
        _capacity += _increment ? (missing + _increment - 1) / _increment * _increment : missing;
    }
    if (!reserveMap(_capacity)) return refuse("cannot size the map");
    QV_LOG(QVLog::Debug) << "Opened persistent queue {" << name << "} in {" << dir << "} with " << _count
                         << " events" << QVLog::send;
    return true;
}

void QVNetLmdbPersistence::close()
{
    std::lock_guard<std::mutex> lock(_mutex);
    closeLocked();
}

void QVNetLmdbPersistence::closeLocked()
{
    if (_env) mdb_env_close(_env);
    _env = nullptr;
    if (_lockFd >= 0) ::close(_lockFd);
    _lockFd = -1;
    _mapSize = 0;
    _capacity = _used = _count = _setAsideCount = 0;
    _nextSeq = 1;
}

void QVNetLmdbPersistence::fireGrowth(unsigned growths)
{
    if (growths == 0) return;
    QVNetID name;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        name = _name;
    }
    StoreFullCallback callback;
    {
        std::lock_guard<std::mutex> lock(_callbackMutex);
        callback = _callback;
    }
    if (!callback.isValid()) return;
    for (unsigned i = 0; i < growths; ++i) callback(name);
}

void QVNetLmdbPersistence::storeFullCallback(StoreFullCallback const& callback)
{
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _callback = callback;
}

unsigned int QVNetLmdbPersistence::persist(const char* data, unsigned long len)
{
    unsigned growths = 0;
    unsigned int seq = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_env) {
            QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "} is not open" << QVLog::send;
            return 0;
        }
        if (!data && len) {
            QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "}: no bytes to store" << QVLog::send;
            return 0;
        }
        if (_nextSeq == 0) {
            QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "} has used up its sequence numbers"
                                 << QVLog::send;
            return 0;
        }
        const unsigned long units = unitsFor(len);
        unsigned long capacity = 0;
        if (!makeRoom(_used + units, capacity, growths)) return 0;
        seq = _nextSeq;
        int rc = writeTxn("store", seq, [&](MDB_txn* txn) {
            return putValue(txn, _events, seq, MDB_NOOVERWRITE, 0, std::string(), data, len);
        });
        if (rc != MDB_SUCCESS) return 0;
        _nextSeq = seq + 1;
        _capacity = capacity;
        _used += units;
        ++_count;
    }
    fireGrowth(growths);
    return seq;
}

bool QVNetLmdbPersistence::persist(unsigned int seq, const char* data, unsigned long len)
{
    unsigned growths = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_env || (!data && len)) return false;
        Record old;
        if (!readRecord(_events, seq, old)) {
            QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "}: cannot replace record {" << seq
                                 << "}: not stored" << QVLog::send;
            return false;
        }
        const unsigned long oldUnits = unitsFor(old.data.size());
        const unsigned long units = unitsFor(len);
        unsigned long capacity = 0;
        if (!makeRoom(_used - oldUnits + units, capacity, growths)) return false;
        int rc = writeTxn("replace", seq, [&](MDB_txn* txn) {
            return putValue(txn, _events, seq, 0, old.header.replayCount, std::string(), data, len);
        });
        if (rc != MDB_SUCCESS) return false;
        _capacity = capacity;
        _used = _used - oldUnits + units;
    }
    fireGrowth(growths);
    return true;
}

bool QVNetLmdbPersistence::discard(unsigned int seq)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_env) return false;
    unsigned long units = 0;
    int rc = writeTxn("discard", seq, [&](MDB_txn* txn) {
        MDB_val k = keyOf(seq), v;
        int r = mdb_get(txn, _events, &k, &v);
        if (r != MDB_SUCCESS) return r;
        Parsed p;
        parse(v, p);
        units = unitsFor(p.dataLen);
        return mdb_del(txn, _events, &k, nullptr);
    });
    if (rc == MDB_NOTFOUND)
        QV_LOG(QVLog::Warning) << "Persistent queue {" << _name << "}: discard of record {" << seq
                               << "} ignored: not stored" << QVLog::send;
    if (rc != MDB_SUCCESS) return false;
    _used -= units;
    --_count;
    return true;
}

template <class F>
bool QVNetLmdbPersistence::withRecord(unsigned int dbi, unsigned int seq, F&& f) const
{
    if (!_env) return false;
    Txn t;
    if (t.begin(_env, MDB_RDONLY) != MDB_SUCCESS) return false;
    MDB_val k = keyOf(seq), v;
    if (mdb_get(t.txn, dbi, &k, &v) != MDB_SUCCESS) return false;
    Parsed p;
    // A malformed record reads as empty.
    if (parse(v, p)) f(p);
    return true;
}

bool QVNetLmdbPersistence::readRecord(unsigned int dbi, unsigned int seq, Record& out) const
{
    out = Record{};
    return withRecord(dbi, seq, [&](const Parsed& p) {
        out.header = p.header;
        out.reason.assign(p.reason, p.header.reasonLen);
        out.data.assign(p.data, p.dataLen);
    });
}

unsigned long QVNetLmdbPersistence::getSize(unsigned int seq) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    unsigned long size = 0;
    withRecord(_events, seq, [&](const Parsed& p) { size = p.dataLen; });
    return size;
}

bool QVNetLmdbPersistence::getData(unsigned int seq, char** p, unsigned long len) const
{
    if (!p || (!*p && len)) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    size_t size = 0;
    if (!withRecord(_events, seq, [&](const Parsed& r) {
            size = r.dataLen;
            if (size && len) std::memcpy(*p, r.data, size < len ? size : len);
        }))
        return false;
    return size <= len;
}

std::set<unsigned int> QVNetLmdbPersistence::keys(unsigned int dbi) const
{
    std::set<unsigned int> out;
    if (!_env) return out;
    Txn t;
    MDB_cursor* cursor = nullptr;
    if (t.begin(_env, MDB_RDONLY) != MDB_SUCCESS || mdb_cursor_open(t.txn, dbi, &cursor) != MDB_SUCCESS)
        return out;
    MDB_val k, v;
    for (int c = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); c == MDB_SUCCESS;
         c = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        unsigned int seq;
        std::memcpy(&seq, k.mv_data, sizeof seq);
        out.insert(out.end(), seq);
    }
    mdb_cursor_close(cursor);
    return out;
}

std::set<unsigned int> QVNetLmdbPersistence::allSequenceNumbers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return keys(_events);
}

std::set<unsigned int> QVNetLmdbPersistence::setAsideSequenceNumbers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return keys(_setAside);
}

bool QVNetLmdbPersistence::setAside(unsigned int seq, std::string const& reason)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_env) return false;
    if (reason.size() > std::numeric_limits<uint32_t>::max()) return false;
    Record rec;
    if (!readRecord(_events, seq, rec)) {
        QV_LOG(QVLog::Error) << "Persistent queue {" << _name << "}: cannot set aside record {" << seq
                             << "}: not stored" << QVLog::send;
        return false;
    }
    int rc = writeTxn("set aside", seq, [&](MDB_txn* txn) {
        int r = putValue(txn, _setAside, seq, 0, rec.header.replayCount, reason, rec.data.data(), rec.data.size());
        if (r != MDB_SUCCESS) return r;
        MDB_val k = keyOf(seq);
        return mdb_del(txn, _events, &k, nullptr);
    });
    if (rc != MDB_SUCCESS) return false;
    _used -= unitsFor(rec.data.size());
    --_count;
    ++_setAsideCount;
    return true;
}

bool QVNetLmdbPersistence::getSetAside(unsigned int seq, std::string& data, std::string& reason,
                                       unsigned int& replayCount) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    Record rec;
    if (!readRecord(_setAside, seq, rec)) return false;
    data = std::move(rec.data);
    reason = std::move(rec.reason);
    replayCount = rec.header.replayCount;
    return true;
}

unsigned int QVNetLmdbPersistence::replayCount(unsigned int seq) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    unsigned int count = 0;
    withRecord(_events, seq, [&](const Parsed& p) { count = p.header.replayCount; });
    return count;
}

unsigned int QVNetLmdbPersistence::incrementReplayCount(unsigned int seq)
{
    std::lock_guard<std::mutex> lock(_mutex);
    Record rec;
    if (!readRecord(_events, seq, rec)) return 0;
    uint32_t count = rec.header.replayCount;
    if (count < std::numeric_limits<uint32_t>::max()) ++count;
    int rc = writeTxn("count a replay of", seq, [&](MDB_txn* txn) {
        return putValue(txn, _events, seq, 0, count, std::string(), rec.data.data(), rec.data.size());
    });
    return rc == MDB_SUCCESS ? count : 0;
}

std::string QVNetLmdbPersistence::getInfoMsg() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::ostringstream os;
    os << "Name {" << _name << "}; Path {" << _path << "}; Records used {" << _used << "} of {" << _capacity
       << "}; Record size {" << _recordSize << "}; Increment {" << _increment << "}; Events {" << _count
       << "}; Set aside {" << _setAsideCount << "}";
    return os.str();
}
