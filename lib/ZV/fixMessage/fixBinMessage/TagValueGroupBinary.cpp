// Binary output of a group, merging its buffers, and compaction.
#include "RepeatingGroup.h"

#include <toolkit/QVLog.h>

#include <cstring>

namespace kre::fix::bin {

namespace {

constexpr size_t GROUP_HEADER_BASE = 3; // indicator and 2-byte capacity; the tag follows

void logGroupTooLarge(int noTag, size_t length)
{
    QV_LOG(QVLog::Error) << "Cannot write the repeating group of count tag " << noTag << ": its entries take "
                         << length << " bytes, but a binary fix group holds at most " << TagValuePair::MAX_CAPACITY
                         << " bytes. The group is not written." << QVLog::send;
}

}

// ---------------------------------------------------------------- lengths

size_t TagValueGroup::entriesLength(const RepeatingGroupEntries& entries)
{
    size_t n = 0;
    for (const RepeatingGroupEntryPtr& e : entries) n += e->getOutputBuffLen();
    return n;
}

size_t TagValueGroup::getOutputBuffLen() const
{
    ensurePairs();
    size_t n = tagsBuffLen() - MAGIC_NUM_AND_VERSION_SIZE;
    if (!_groupsPtr) return n;
    for (const auto& [noTag, entries] : *_groupsPtr) {
        const size_t body = entriesLength(entries);
        // write() leaves out what a group pair cannot hold.
        if (body <= TagValuePair::MAX_CAPACITY)
            n += GROUP_HEADER_BASE + TagValuePair::Header::getTagSize(noTag) + body;
    }
    return n;
}

int TagValueGroup::oversizedGroup() const
{
    if (!_groupsPtr) return 0;
    for (const auto& [noTag, entries] : *_groupsPtr) {
        if (entriesLength(entries) > TagValuePair::MAX_CAPACITY) return noTag;
        for (const RepeatingGroupEntryPtr& e : entries)
            if (const int t = e->oversizedGroup()) return t;
    }
    return 0;
}

bool TagValueGroup::fitsBinaryForm() const { return ensurePairs(), oversizedGroup() == 0; }

// ---------------------------------------------------------------- writing

void TagValueGroup::write(OBuffer& out) const
{
    ensurePairs();
    out.reserve(tagsBuffLen() - MAGIC_NUM_AND_VERSION_SIZE);
    out.append(_buffer + MAGIC_NUM_AND_VERSION_SIZE, _buffSize - MAGIC_NUM_AND_VERSION_SIZE);
    for (const ExtraBuffer& e : _extraBuffers) out.append(e.first, e.second);
    if (!_groupsPtr) return;

    for (const auto& [noTag, entries] : *_groupsPtr) {
        TagValuePair::Header h;
        h._bigCapacity = true;
        h._capacitySize = 2;
        h._tagSize = TagValuePair::Header::getTagSize(noTag);
        h._size = static_cast<uint8_t>(GROUP_HEADER_BASE + h._tagSize);
        h._type = TagValuePair::RepeatingGroup;
        h._tag = noTag;
        // The header goes in front once the entries' length is known; the
        // buffer may move meanwhile, so keep the offset, not a pointer.
        const size_t mark = out.pcount();
        size_t room = h._size;
        out.getWritePointer(room);
        out.advanceWrite(h._size);
        for (const RepeatingGroupEntryPtr& e : entries) e->write(out);
        const size_t body = out.pcount() - mark - h._size;
        if (body > TagValuePair::MAX_CAPACITY) {
            out.seek(mark);
            logGroupTooLarge(noTag, body);
            continue;
        }
        h._capacity = static_cast<uint16_t>(body);
        h.write(out.getBuffer() + mark);
    }
}

bool TagValueGroup::asBinBuffer(OBuffer& out) const
{
    ensurePairs();
    if (const int noTag = oversizedGroup()) {
        QV_LOG(QVLog::Error) << "Cannot write the binary fix message: the repeating group of count tag " << noTag
                             << " takes more than " << TagValuePair::MAX_CAPACITY
                             << " bytes. The message is not written." << QVLog::send;
        return false;
    }
    size_t room = getOutputBuffLen() + MAGIC_NUM_AND_VERSION_SIZE;
    writeMagicAndVersion(out.getWritePointer(room));
    out.advanceWrite(MAGIC_NUM_AND_VERSION_SIZE);
    write(out);
    return true;
}

std::string TagValueGroup::asBinBuffer() const
{
    ensurePairs();
    OBuffer out;
    if (!asBinBuffer(out)) return std::string();
    return std::string(out.getBuffer(), out.pcount());
}

bool TagValueGroup::replaceAllTVPairBuffer(char* newBuffer)
{
    ensureSlots();
    auto repoint = [newBuffer](TagValuePair& p) {
        if (p.hasValue()) p._header._valuep = newBuffer + p._offsetInMsgBuff + p._header._size;
    };
    for (unsigned k = 1; k <= _numCommonPairs; ++k) repoint(_commonPairs[k]);
    if (!needsLazyParse() && !_pairs.empty())
        _pairs.foreach([&](int, TagValuePair& p) {
            if (p.tag() > 0) repoint(p);
        });
    return true;
}

size_t TagValueGroup::asBinBuffer(TagValueBuffer& view)
{
    ensurePairs();
    if (!_extraBuffers.empty()) {
        const size_t length = tagsBuffLen();
        char* merged = new char[length + SPARE_BYTES];
        std::memcpy(merged, _buffer, _buffSize);
        size_t at = _buffSize;
        for (const ExtraBuffer& e : _extraBuffers) {
            std::memcpy(merged + at, e.first, e.second);
            at += e.second;
        }
        freeExtraBuffers();
        replaceAllTVPairBuffer(merged);
        freeMainBuffer();
        _buffer = merged;
        _sharedBuffer = false;
        _buffCapacity = _buffSize = length;
        _extraLen = 0;
        syncAppendLimit();
    }
    view._start = _buffer;
    view._size = _buffSize;
    return _buffSize;
}

// ---------------------------------------------------------------- compaction

size_t TagValueGroup::compact()
{
    ensurePairs();
    // Every live pair must be bound before bytes move.
    parseNonCommonTags();
    size_t removed = compactBuffer(_buffer + MAGIC_NUM_AND_VERSION_SIZE, _buffSize - MAGIC_NUM_AND_VERSION_SIZE, 0);
    _buffSize -= removed;
    size_t lastRemoved = 0;
    for (ExtraBuffer& e : _extraBuffers) {
        lastRemoved = compactBuffer(e.first, e.second, removed);
        e.second -= lastRemoved;
        _extraLen -= lastRemoved;
        removed += lastRemoved;
    }
    if (!_extraBuffers.empty()) _freeSpaceLen += lastRemoved;
    return removed;
}

size_t TagValueGroup::compactBuffer(char* start, size_t size, size_t totalOffset)
{
    ensurePairs();
    char* const end = start + size;
    size_t s = 0; // bytes removed so far in this buffer
    for (char* p = start; p < end;) {
        TagValuePair::Header h;
        // Our own pairs were checked when read or written by us; should one
        // ever not fit, keep the rest where the walk leaves it rather than
        // read past the end.
        if (TagValuePair::decodeFrame(p, end, h, true) != TagValuePair::Ok) {
            if (s > 0) std::memmove(p - s, p, size_t(end - p));
            break;
        }
        const size_t c = h._capacity;
        const size_t length = size_t(h._size) + c;
        char* const next = p + length;
        TagValuePair* d = getTVPairPointer(h._tag);
        // A tag may occur more than once (a text message with a repeated
        // tag): only the pair the descriptor is bound to moves it.
        const bool bound = d != nullptr && d->_header._valuep == h._valuep;

        if (h._type == TagValuePair::Invalid) {
            if (bound) {
                d->_header._capacity = 0;
                d->_header._valuep = nullptr;
            }
            s += length;
            p = next;
            continue;
        }

        TagValuePair probe;
        probe._header = h;
        const size_t used = probe.usedSize();
        if (bound) d->_offsetInMsgBuff -= static_cast<uint32_t>(totalOffset + s);
        if (used < c) {
            // The width of the capacity field stays.
            if (h._bigCapacity) {
                const auto u = static_cast<uint16_t>(used);
                std::memcpy(p + 1, &u, 2);
            } else {
                p[1] = static_cast<char>(static_cast<unsigned char>(used));
            }
            if (bound) d->_header._capacity = static_cast<uint16_t>(used);
        }
        if (s > 0) {
            std::memmove(p - s, p, h._size + used);
            if (bound) d->_header._valuep -= s;
        }
        s += c - used;
        p = next;
    }
    return s;
}

}
