#include <oom/service/StateStore.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kre::oom::service {

namespace {

std::string lmdbError(const char* what, int rc) { return std::string(what) + ": " + mdb_strerror(rc); }

MDB_val valueOf(const std::string& s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }

}

StateStore::~StateStore() { close(); }

void StateStore::close()
{
    if (_env) mdb_env_close(_env);
    _env = nullptr;
}

bool StateStore::open(const std::string& folder, OrderStates& states, Positions& positions, std::string& error)
{
    close();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    int rc = mdb_env_create(&_env);
    if (rc == MDB_SUCCESS) rc = mdb_env_set_maxdbs(_env, 2);
    if (rc == MDB_SUCCESS) rc = mdb_env_set_mapsize(_env, size_t(8) << 30);
    if (rc == MDB_SUCCESS) rc = mdb_env_open(_env, folder.c_str(), 0, 0600);
    if (rc != MDB_SUCCESS) {
        error = lmdbError(("cannot open " + folder).c_str(), rc);
        close();
        return false;
    }
    MDB_txn* txn = nullptr;
    rc = mdb_txn_begin(_env, nullptr, 0, &txn);
    if (rc == MDB_SUCCESS) rc = mdb_dbi_open(txn, "orders", MDB_CREATE, &_orders);
    if (rc == MDB_SUCCESS) rc = mdb_dbi_open(txn, "positions", MDB_CREATE, &_positions);
    MDB_cursor* cursor = nullptr;
    if (rc == MDB_SUCCESS) rc = mdb_cursor_open(txn, _orders, &cursor);
    MDB_val k, v;
    if (rc == MDB_SUCCESS) {
        for (int r = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); r == MDB_SUCCESS;
             r = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
            Entry e;
            const std::string uuid(static_cast<const char*>(k.mv_data), k.mv_size);
            if (!e.decode(std::string_view(static_cast<const char*>(v.mv_data), v.mv_size))) {
                error = "unreadable record of order " + uuid + " in " + folder;
                mdb_cursor_close(cursor);
                mdb_txn_abort(txn);
                close();
                return false;
            }
            states.restore(uuid, std::move(e));
        }
        mdb_cursor_close(cursor);
        rc = mdb_cursor_open(txn, _positions, &cursor);
    }
    if (rc == MDB_SUCCESS) {
        for (int r = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); r == MDB_SUCCESS;
             r = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
            std::uint32_t seq = 0;
            if (v.mv_size == sizeof seq) std::memcpy(&seq, v.mv_data, sizeof seq);
            positions[std::string(static_cast<const char*>(k.mv_data), k.mv_size)] = seq;
        }
        mdb_cursor_close(cursor);
        rc = mdb_txn_commit(txn);
        txn = nullptr;
    }
    if (rc != MDB_SUCCESS) {
        if (txn) mdb_txn_abort(txn);
        error = lmdbError(("cannot read " + folder).c_str(), rc);
        close();
        return false;
    }
    return true;
}

bool StateStore::commit(const std::vector<const Changes*>& batches, std::string& error)
{
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(_env, nullptr, 0, &txn);
    for (const Changes* c : batches) {
        char* bytes = const_cast<char*>(c->bytes.data());
        for (auto it = c->entries.begin(); rc == MDB_SUCCESS && it != c->entries.end(); ++it) {
            MDB_val k{it->value - it->key, bytes + it->key}, v{it->end - it->value, bytes + it->value};
            rc = mdb_put(txn, _orders, &k, &v, 0);
        }
        for (auto it = c->positions.begin(); rc == MDB_SUCCESS && it != c->positions.end(); ++it) {
            std::uint32_t seq = it->second;
            MDB_val k = valueOf(it->first), v{sizeof seq, &seq};
            rc = mdb_put(txn, _positions, &k, &v, 0);
        }
    }
    if (rc == MDB_SUCCESS) {
        rc = mdb_txn_commit(txn);
        txn = nullptr;
    }
    if (txn) mdb_txn_abort(txn);
    if (rc != MDB_SUCCESS) {
        error = lmdbError("commit", rc);
        return false;
    }
    return true;
}

}
