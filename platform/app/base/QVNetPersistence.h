#pragma once
// Stand-in for the toolkit's persistence queue: numbered records of bytes
// kept in a store under a directory, read back after a restart.
//
// It lives beside the framework rather than in the toolkit stand-in because
// its full callback is a QVFunction, which sits one layer above the toolkit.
#include <mutex>
#include <set>
#include <string>

#include <QVTools/QVFunction.h>
#include <toolkit/QVNet.h>

class QVNetPersistenceInterface {
public:
    using StoreFullCallback = QVFunction<void(QVNetID const&)>;

    virtual ~QVNetPersistenceInterface() = default;

    // Opens (creating when missing) the store `name` under the directory
    // `path`. Capacity is maxRecords units of recordSize bytes; when a write
    // needs more, the store grows by autoIncrement units at a time (with an
    // increment of 0 such a write fails). Safety levels: 0 commits without
    // flushing to disk, 1 flushes the data but not the commit marker, 2 and
    // above flush every commit. Every level keeps completed commits across a
    // kill of the process; they differ on a crash of the machine, where 1 may
    // lose the last commit and 0 recent ones (or the store, on a file system
    // that reorders writes). The fragmentation policy has no effect here.
    virtual bool initialize(QVNetID const& name, std::string const& path, unsigned long recordSize, int maxRecords,
                            int autoIncrement, int safetyLevel, int fragmentationPolicy) = 0;
    // Removes the record; true when it was stored.
    virtual bool discard(unsigned int seq) = 0;
    // Byte length of the record; 0 when nothing is stored under seq.
    virtual unsigned long getSize(unsigned int seq) const = 0;
    // *p must point to at least len bytes; the record's bytes are copied
    // there and *p is left pointing at them. False when the record is not
    // stored or is longer than len (then only len bytes are copied).
    virtual bool getData(unsigned int seq, char** p, unsigned long len) const = 0;
    // Sequence numbers of the records in the main store (not the set-aside ones).
    virtual std::set<unsigned int> allSequenceNumbers() const = 0;
    // Called with the store's name each time the store grows by its increment,
    // after the write that needed the room; never with a lock of the store held.
    virtual void storeFullCallback(StoreFullCallback const& callback) = 0;
    // "Name {..}; Path {..}; Records used {..} of {..}; Record size {..};
    // Increment {..}; Events {..}; Set aside {..}"
    virtual std::string getInfoMsg() const = 0;

    // Stores a new record and returns its sequence number: ascending, never 0,
    // above every number stored when the store was opened. 0 on failure.
    virtual unsigned int persist(const char* data, unsigned long len) = 0;
    // Replaces the bytes of the stored record seq, keeping its replay count.
    virtual bool persist(unsigned int seq, const char* data, unsigned long len) = 0;
    // Closes the store; later calls fail until the next initialize.
    virtual void close() = 0;

    // Moves the record atomically into the set-aside store with the reason.
    virtual bool setAside(unsigned int seq, std::string const& reason) = 0;
    virtual std::set<unsigned int> setAsideSequenceNumbers() const = 0;
    // A set-aside record's bytes, reason and replay count; false when absent.
    virtual bool getSetAside(unsigned int seq, std::string& data, std::string& reason,
                             unsigned int& replayCount) const = 0;

    // Replay count kept with a record of the main store, 0 for a new record
    // or one not stored; incrementReplayCount returns the new count, 0 when
    // nothing is stored under seq.
    virtual unsigned int replayCount(unsigned int seq) const = 0;
    virtual unsigned int incrementReplayCount(unsigned int seq) = 0;
};

struct MDB_env;

// The store on LMDB: one environment per queue in the directory path/name,
// holding the named databases "events" and "setAside", keyed by sequence
// number. Each record carries a small header (replay count, reason length)
// before its bytes. All operations take one mutex, so writes, discards and
// reads may come from any thread. The directory is locked while open, so a
// second opener (in this process or another) is refused.
class QVNetLmdbPersistence : public QVNetPersistenceInterface {
public:
    QVNetLmdbPersistence() = default;
    ~QVNetLmdbPersistence() override;
    QVNetLmdbPersistence(const QVNetLmdbPersistence&) = delete;
    QVNetLmdbPersistence& operator=(const QVNetLmdbPersistence&) = delete;

    bool initialize(QVNetID const& name, std::string const& path, unsigned long recordSize, int maxRecords,
                    int autoIncrement, int safetyLevel, int fragmentationPolicy) override;
    bool discard(unsigned int seq) override;
    unsigned long getSize(unsigned int seq) const override;
    bool getData(unsigned int seq, char** p, unsigned long len) const override;
    std::set<unsigned int> allSequenceNumbers() const override;
    void storeFullCallback(StoreFullCallback const& callback) override;
    std::string getInfoMsg() const override;

    unsigned int persist(const char* data, unsigned long len) override;
    bool persist(unsigned int seq, const char* data, unsigned long len) override;
    void close() override;

    bool setAside(unsigned int seq, std::string const& reason) override;
    std::set<unsigned int> setAsideSequenceNumbers() const override;
    bool getSetAside(unsigned int seq, std::string& data, std::string& reason,
                     unsigned int& replayCount) const override;

    unsigned int replayCount(unsigned int seq) const override;
    unsigned int incrementReplayCount(unsigned int seq) override;

    // True for a name that stays inside the path: not empty, no '/', no "..".
    static bool validName(const std::string& name);

private:
    struct Txn;
    struct Record;

    void closeLocked();
    unsigned long unitsFor(unsigned long len) const noexcept;
    // Raises the map size so that `capacity` units and their overhead fit.
    bool reserveMap(unsigned long capacity);
    // Runs `body` in a write transaction, growing the map and retrying when it
    // is full. Returns the LMDB result code.
    template <class Body>
    int writeTxn(const char* what, unsigned int seq, Body&& body);
    // Capacity that holds `needed` units, grown by whole increments, and the
    // number of increments that took; false when it cannot grow.
    bool makeRoom(unsigned long needed, unsigned long& capacity, unsigned& growths);
    // Calls f with the parsed record in a read transaction; false when absent.
    template <class F>
    bool withRecord(unsigned int dbi, unsigned int seq, F&& f) const;
    bool readRecord(unsigned int dbi, unsigned int seq, Record& out) const;
    std::set<unsigned int> keys(unsigned int dbi) const;
    void logFailure(const char* what, unsigned int seq, int rc) const;
    void fireGrowth(unsigned growths);

    mutable std::mutex _mutex;
    MDB_env* _env = nullptr;
    unsigned int _events = 0;
    unsigned int _setAside = 0;
    int _lockFd = -1;
    size_t _mapSize = 0;

    QVNetID _name;
    std::string _path;
    unsigned long _recordSize = 0;
    unsigned long _capacity = 0;
    unsigned long _increment = 0;
    unsigned long _used = 0;
    unsigned long _count = 0;
    unsigned long _setAsideCount = 0;
    unsigned int _nextSeq = 1;

    std::mutex _callbackMutex;
    StoreFullCallback _callback;
};
