#pragma once
// How the bus looks on NATS: the subjects of topics, patterns and stores,
// the fixed header in front of every payload, and the source identity that
// announcements and stored messages carry.
//
// Subjects. A topic T of the domain prefix P is the subject "P.T", each
// dot-separated part of T one token, escaped: bytes other than letters,
// digits, '_' and '-' become "~XX", and an empty part is "~" ('%' would do
// for NATS, but the client library reads stream names as formats). The bare
// prefix "P" is the domain's control subject (sessions, queries, client
// counts). A stored message of store S is published on "_LBMS.S.P.T" (S
// escaped as one token), which the stream S holds.
#include "../Bus.h"

#include <cstdint>
#include <string>

namespace lbm::nats {

// The first bytes of every payload the bus publishes.
enum Kind : std::uint8_t {
    AnnounceMsg = 'A',  // a source and who it is (its identity follows)
    DataMsg = 'D',      // a message (its bytes follow)
    BatchMsg = 'B',     // stored only: messages of one source in order, each a batch entry; value: how many
    RequestMsg = 'R',   // a request; responses go to the NATS reply subject
    EndMsg = 'E',       // the source has gone
    HeartbeatMsg = 'H', // control: a session is alive; value: its presence timeout in ms
    QueryMsg = 'Q',     // control: sources under the subject filter that follows, announce yourselves
    ClientMsg = 'C',    // control: value (signed) receivers more hear source index of session
};

struct Header {
    std::uint8_t kind = 0;
    std::uint32_t seq = 0;
    std::uint64_t session = 0;
    std::uint32_t index = 0; // the source within its session
    std::uint32_t value = 0;
};
constexpr size_t HeaderSize = 24;
void putHeader(char* out, const Header& h) noexcept;
// False when the bytes are not a bus header.
bool getHeader(const char* data, size_t len, Header& h) noexcept;

// A batch's entries after its header: each message's sequence number and bytes.
void putBatchEntry(std::string& out, std::uint32_t seq, const char* data, size_t len);
// The next entry from p (moved past it); false at the end or on bytes that are no entry.
bool nextBatchEntry(const char*& p, const char* end, std::uint32_t& seq, const char*& data, size_t& len) noexcept;

// Identity <-> bytes, and as hexadecimal text for a NATS header value.
std::string encodeIdentity(const core::Identity& id);
bool decodeIdentity(const char* data, size_t len, core::Identity& id);
std::string toHex(const std::string& bytes);
bool fromHex(const char* text, std::string& bytes);

// One escaped subject token, and back.
std::string escapeToken(const std::string& part);
bool unescapeToken(const std::string& token, std::string& part);

std::string topicSubject(const std::string& prefix, const std::string& topic);
// The topic of a subject under prefix; false when it is not one.
bool subjectTopic(const std::string& prefix, const char* subject, std::string& topic);
std::string storeSubject(const std::string& store, const std::string& prefix, const std::string& topic);
std::string storeStream(const std::string& store);   // the stream's name
std::string storeSubjects(const std::string& store); // what the stream holds

// The subject a wildcard receiver subscribes for a pattern: the whole
// tokens of the pattern's literal start when it is anchored with "^" and
// has no alternation, else every topic of the prefix.
std::string patternFilter(const std::string& prefix, const std::string& pattern);
// NATS subject matching of a subscription filter ('*' one token, '>' the rest).
bool filterMatches(const std::string& filter, const std::string& subject);

}
