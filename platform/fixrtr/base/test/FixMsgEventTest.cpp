// The received-message event and its body: the forms a body is made in and
// what each first conversion gives, the persistence record, and the
// acknowledgement over copies, assignments and handles; the store that a
// line makes its events in.
#include <fixrtr/base/FixMsgEvent.h>
#include <fixrtr/base/RouterProbes.h>

#include <QVTools/QVMemoryStream.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <fix/ZVFixMessageFactory.h>
#include <toolkit/QVBaseException.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <ZV/utility/core/LogEscape.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace kre::router::vumo;
using kre::fix::bin::Message;
using kre::fix::bin::TagValueGroup;

namespace {

const std::string Text = "8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01" "38=100\x01";
const std::string BadText = "8=FIX.4.2\x01" "garbage\x02\x01";

std::string binaryBytes(const char* symbol = "IBM")
{
    Message m;
    m.setPair(35, "D");
    m.setPair(55, symbol);
    m.setPair(38, "100");
    return m.asBinBuffer();
}

// The binary magic followed by nothing that parses.
std::string badBinaryBytes()
{
    std::string b = binaryBytes();
    b.resize(8);
    b += "\xFF\xFF\xFF\xFF\xFF\xFF";
    return b;
}

std::string symbolOf(const QVManagedPointer<ZVFixMessage>& m)
{
    std::string v;
    return m && m->getField(55, v) ? v : "-";
}

std::string symbolOf(const QVManagedPointer<Message>& m)
{
    std::string v;
    return m && m->getPair(55, v) ? v : "-";
}

size_t criticals(const QVScopedLogCapture& c, const std::string& text)
{
    size_t n = 0;
    for (const auto& r : c.records())
        if (r.priority == QVLog::Critical && r.text.find(text) != std::string::npos) ++n;
    return n;
}

enum class Form { TextMessage, BinaryMessage, RawText, RawBinary, RawBadText, RawBadBinary };

struct Holder {
    std::string bytes;
    std::unique_ptr<FixMsgEvent> event;
};

Holder make(Form form)
{
    Holder h;
    switch (form) {
    case Form::TextMessage:
        h.event = std::make_unique<FixMsgEvent>("line", ZVFixMessageFactory::allocate(Text.data(), Text.size()), 7,
                                                FixMsgEvent::AckFunctor(), nullptr);
        break;
    case Form::BinaryMessage: {
        const std::string b = binaryBytes();
        h.event = std::make_unique<FixMsgEvent>(
            "line", QVManagedPointer<Message>(kre::fix::bin::MessageFactory::allocate(b.data(), b.size()), QVExplicitInit{}),
            7, FixMsgEvent::AckFunctor(), nullptr);
        break;
    }
    case Form::RawText: h.bytes = Text; break;
    case Form::RawBinary: h.bytes = binaryBytes(); break;
    case Form::RawBadText: h.bytes = BadText; break;
    case Form::RawBadBinary: h.bytes = badBinaryBytes(); break;
    }
    if (!h.event)
        h.event = std::make_unique<FixMsgEvent>("line", h.bytes.data(), h.bytes.size(), 7, FixMsgEvent::AckFunctor(),
                                                nullptr);
    return h;
}

struct ConversionCase {
    const char* name;
    Form form;
    bool textFirst;
    std::int32_t encoding;
    const char* text;    // symbol seen in the text form, "-" for none
    const char* binary;  // symbol seen in the binary form
    const char* logged;  // the one Critical line, or "" for none
};

TEST(FixMsgEventBody, EachFormGivesBothFormsOnceWhicheverIsAskedFirst)
{
    const std::string sfixBad = "received an invalid message, wire format was SFIX, user was requiring SFIX object. "
                                "the raw buffer was : ";
    const std::string bfixBad = "received an invalid message, wire format was BFIX, user was requiring SFIX object. "
                                "the raw buffer was : ";
    const ConversionCase cases[] = {
        {"text message, text first", Form::TextMessage, true, 0, "IBM", "IBM", ""},
        {"text message, binary first", Form::TextMessage, false, 0, "IBM", "IBM", ""},
        {"binary message, text first", Form::BinaryMessage, true, 1, "IBM", "IBM", ""},
        {"binary message, binary first", Form::BinaryMessage, false, 1, "IBM", "IBM", ""},
        {"raw text, text first", Form::RawText, true, 0, "IBM", "IBM", ""},
        {"raw text, binary first", Form::RawText, false, 0, "IBM", "IBM", ""},
        {"raw binary, text first", Form::RawBinary, true, 1, "IBM", "IBM", ""},
        {"raw binary, binary first", Form::RawBinary, false, 1, "IBM", "IBM", ""},
        {"bad text, text first", Form::RawBadText, true, 0, "-", "-", sfixBad.c_str()},
        {"bad text, binary first", Form::RawBadText, false, 0, "-", "-",
         "Received an Invalid Message. Wire format was SFIX, user was requiring BFIX object. Raw Buffer : "},
        {"bad binary, text first", Form::RawBadBinary, true, 1, "-", "-", bfixBad.c_str()},
        {"bad binary, binary first", Form::RawBadBinary, false, 1, "-", "-",
         "Received an Invalid Message. Wire format was BFIX, user was requiring BFIX object. Raw Buffer : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Holder h = make(c.form);
        FixMsgEvent& e = *h.event;
        QVScopedLogCapture capture;
        EXPECT_EQ(e.encoding(), c.encoding);
        if (c.textFirst) {
            EXPECT_EQ(symbolOf(e.fixMessage()), c.text);
            EXPECT_EQ(symbolOf(e.bFixMessage()), c.binary);
        } else {
            EXPECT_EQ(symbolOf(e.bFixMessage()), c.binary);
            EXPECT_EQ(symbolOf(e.fixMessage()), c.text);
        }
        // Asked again: the same objects, nothing parsed or logged again.
        const ZVFixMessage* text = e.fixMessage().get();
        const Message* binary = e.bFixMessage().get();
        EXPECT_EQ(e.fixMessage().get(), text);
        EXPECT_EQ(e.bFixMessage().get(), binary);
        size_t lines = 0;
        std::string line;
        for (const auto& r : capture.records())
            if (r.priority == QVLog::Critical) {
                ++lines;
                line = r.text;
            }
        EXPECT_EQ(lines, *c.logged ? 1u : 0u);
        if (*c.logged) {
            EXPECT_EQ(criticals(capture, c.logged), 1u);
            // The bytes follow, escaped.
            EXPECT_EQ(line.find('\x01'), std::string::npos);
            const std::string shown = kre::utility::escapeForLog(h.bytes.data(), h.bytes.size());
            EXPECT_EQ(line.substr(line.size() - shown.size()), shown) << line;
        }
        // A handle on a body without a binary message is empty and holds nothing.
        const BFixProxyPtr handle = e.bFixMessageUsingPool();
        EXPECT_EQ(static_cast<bool>(handle), std::string(c.binary) != "-");
        EXPECT_EQ(e.impl().references(), handle ? 2 : 1);
    }
}

TEST(FixMsgEventBody, TheTextFormOfRawBinaryBytesLeavesNoBinaryObjectBehind)
{
    Holder h = make(Form::RawBinary);
    FixMsgEventImpl& body = *h.event->body();
    ASSERT_TRUE(body.fixMessage());
    EXPECT_TRUE(body.parsed());
    // Made now from the text message, not from the bytes.
    auto& probe = statSFix2BFix;
    probe.enable();
    const auto before = probe.impl()->stats().count;
    EXPECT_EQ(symbolOf(body.bFixMessage()), "IBM");
    EXPECT_EQ(probe.impl()->stats().count, before + 1);
    probe.enable(false);
}

// The raw constructor reads only the first four bytes (the encoding): the
// length is kept whole, the accessor gives its low 32 bits.
TEST(FixMsgEventBody, TheLengthOfAHugeBufferReadsAsItsLow32Bits)
{
    const std::string raw = binaryBytes();
    const std::uint64_t huge = (std::uint64_t{1} << 32) + 5;
    FixMsgEvent e("line", raw.data(), huge, 1, FixMsgEvent::AckFunctor(), nullptr);
    EXPECT_EQ(e.encoding(), TagValueGroup::Binary);
    EXPECT_EQ(e.msgLen(), 5u);
    EXPECT_EQ(e.body()->msgLen(), huge);
}

// --------------------------------------------------------------- records

// A stream that writes 8-byte lengths.
class WideStream : public kre::app::core::PersistentEvent::OutputStream {
public:
    WideStream() { _compatibility = BASE4x0; }
};

std::string record(FixMsgEvent& e, bool wide)
{
    if (!wide) {
        kre::app::core::PersistentEvent::OutputStream out;
        e.serialize(out);
        return out.asString();
    }
    WideStream out;
    QVFastStreamBinHeader(4, 0, 64).streamOut(out);
    e.serialize(out);
    return out.asString();
}

struct RecordCase {
    const char* name;
    std::function<std::unique_ptr<FixMsgEvent>()> make;
    std::int32_t encoding;
    const char* symbol;
};

TEST(FixMsgEventRecord, ReadsBackWhatItWritesWithFourAndEightByteLengths)
{
    static const std::string raw = binaryBytes("MSFT");
    static const std::string rawText = "8=FIX.4.2\x01" "35=D\x01" "55=AAPL\x01";
    static const std::string bad = badBinaryBytes();
    const RecordCase cases[] = {
        {"text message", [] { return std::make_unique<FixMsgEvent>("src.A", ZVFixMessageFactory::allocate(Text.data(), Text.size()), 1, FixMsgEvent::AckFunctor(), nullptr); }, 0, "IBM"},
        {"absent text message", [] { return std::make_unique<FixMsgEvent>("src.A", QVManagedPointer<ZVFixMessage>(), 1, FixMsgEvent::AckFunctor(), nullptr); }, 0, "-"},
        {"raw text", [] { return std::make_unique<FixMsgEvent>("src.B", rawText.data(), rawText.size(), 1, FixMsgEvent::AckFunctor(), nullptr); }, 0, "AAPL"},
        {"raw binary", [] { return std::make_unique<FixMsgEvent>("src.C", raw.data(), raw.size(), 1, FixMsgEvent::AckFunctor(), nullptr); }, 1, "MSFT"},
        {"bad raw binary", [] { return std::make_unique<FixMsgEvent>("src.D", bad.data(), bad.size(), 1, FixMsgEvent::AckFunctor(), nullptr); }, 1, "-"},
        {"never filled", [] { return std::make_unique<FixMsgEvent>(); }, -1, "-"},
    };
    for (const auto& c : cases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", 8-byte lengths" : ", 4-byte lengths"));
            QVScopedLogCapture quiet;
            auto written = c.make();
            const std::string bytes = record(*written, wide);
            QVMemoryBufferIBinStream in(bytes);
            EXPECT_EQ(in.getBinHeader().bitness(), wide ? 64u : 0u);
            FixMsgEvent back;
            EXPECT_EQ(back.encoding(), -1);
            ASSERT_TRUE(back.deserialize(in));
            EXPECT_EQ(in.currentSize(), 0u);
            EXPECT_EQ(back.encoding(), c.encoding);
            EXPECT_EQ(back.source(), written->source());
            EXPECT_TRUE(back.body()->parsed());
            if (c.encoding == 0) {
                EXPECT_EQ(symbolOf(back.fixMessage()), c.symbol);
            } else {
                EXPECT_EQ(symbolOf(back.bFixMessage()), c.symbol);
            }
        }
    }
}

TEST(FixMsgEventRecord, ShortOrMismatchedRecordsThrow)
{
    FixMsgEvent back;
    const std::string three("\x00\x00\x00", 3);
    QVMemoryBufferIBinStream in(three);
    EXPECT_THROW(back.deserialize(in), QVBufferUnderflowException);

    // A record of 8-byte lengths read without the 64-bit header is taken
    // for one of 4-byte lengths: the source comes back wrong.
    static const std::string raw = binaryBytes();
    FixMsgEvent e("a.source.name", raw.data(), raw.size(), 1, FixMsgEvent::AckFunctor(), nullptr);
    WideStream out;
    e.serialize(out);
    const std::string wide = out.asString();
    QVMemoryBufferIBinStream narrow(wide);
    FixMsgEvent misread;
    QVScopedLogCapture quiet;
    try {
        misread.deserialize(narrow);
    } catch (const QVBufferUnderflowException&) {
    }
    EXPECT_NE(misread.source(), e.source());

    // Cut inside the message.
    kre::app::core::PersistentEvent::OutputStream four;
    e.serialize(four);
    const std::string cut = four.asString().substr(0, four.pcount() - 3);
    QVMemoryBufferIBinStream shortIn(cut);
    FixMsgEvent partly;
    EXPECT_THROW(partly.deserialize(shortIn), QVBufferUnderflowException);
}

// --------------------------------------------------------------- acknowledgement

struct AckCase {
    const char* name;
    // Runs with the first event; the acks seen when it has let go of all.
    std::function<void(std::unique_ptr<FixMsgEvent>&, const std::vector<unsigned>&)> run;
};

TEST(FixMsgEventAck, OnceAfterTheLastEventSharingTheBodyWhateverTheCopies)
{
    static const std::string raw = binaryBytes();
    const AckCase cases[] = {
        {"the event alone",
         [](std::unique_ptr<FixMsgEvent>& e, const std::vector<unsigned>& acks) {
             e.reset();
             EXPECT_EQ(acks.size(), 1u);
         }},
        {"copies dying in any order",
         [](std::unique_ptr<FixMsgEvent>& e, const std::vector<unsigned>& acks) {
             auto a = std::make_unique<FixMsgEvent>(*e);
             auto b = std::make_unique<FixMsgEvent>(*a);
             e.reset();
             b.reset();
             EXPECT_TRUE(acks.empty());
             // The bytes are still the body's while an event holds it.
             EXPECT_NE(a->msgStr(), nullptr);
             EXPECT_EQ(symbolOf(a->fixMessage()), "IBM");
             a.reset();
             EXPECT_EQ(acks.size(), 1u);
         }},
        {"assignment over another body",
         [](std::unique_ptr<FixMsgEvent>& e, const std::vector<unsigned>& acks) {
             FixMsgEvent other;
             other = *e;
             other = *e; // the same body again
             e.reset();
             EXPECT_TRUE(acks.empty());
             other = FixMsgEvent();
             EXPECT_EQ(acks.size(), 1u);
         }},
        {"a handle outlives the events",
         [](std::unique_ptr<FixMsgEvent>& e, const std::vector<unsigned>& acks) {
             BFixProxyPtr handle = e->bFixMessageUsingPool();
             ASSERT_TRUE(handle);
             FixMsgEventImplPtr body = e->impl();
             e.reset();
             EXPECT_EQ(acks.size(), 1u);
             // The bytes are the creator's again; the message is the body's.
             EXPECT_EQ(body->msgStr(), nullptr);
             std::string symbol;
             EXPECT_TRUE(handle->getPair(55, symbol));
             EXPECT_EQ(symbol, "IBM");
             // An event made again from the body finds nothing to ack.
             { FixMsgEvent again(body); }
             EXPECT_EQ(acks.size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto acks = std::make_shared<std::vector<unsigned>>();
        FixMsgEvent::AckFunctor ack([acks](unsigned seq) { acks->push_back(seq); });
        auto e = std::make_unique<FixMsgEvent>("line", raw.data(), raw.size(), 42, ack, nullptr);
        c.run(e, *acks);
        ASSERT_EQ(acks->size(), 1u);
        EXPECT_EQ(acks->front(), 42u);
    }
}

TEST(FixMsgEventAck, HandlesCopySwapAndAssignWithoutLosingTheBody)
{
    static const std::string raw = binaryBytes();
    auto e = std::make_unique<FixMsgEvent>("line", raw.data(), raw.size(), 1, FixMsgEvent::AckFunctor(), nullptr);
    BFixProxyPtr a = e->bFixMessageUsingPool();
    BFixProxyPtr b(a);
    BFixProxyPtr c;
    EXPECT_FALSE(c);
    c = b;
    c = c;
    EXPECT_EQ(e->impl().references(), 4);
    c.swap(b);
    EXPECT_EQ(b.get(), a.get());
    b = BFixProxyPtr();
    EXPECT_FALSE(b);
    EXPECT_EQ(e->impl().references(), 3);
    e.reset();
    EXPECT_EQ(a.eventImpl().references(), 2);
}

// The store of one line: the storage of a deleted event serves the next
// one, never while its destructor still runs; events still out when the
// store is closed free their own storage.
TEST(FixMsgEventStore, StorageServesAgainOnlyOnceTheEventIsGone)
{
    FixMsgEventStore* store = FixMsgEventStore::create();
    static const std::string raw = binaryBytes();
    void* madeInAck = nullptr;
    FixMsgEvent* later = nullptr;
    FixMsgEvent::AckFunctor ack([&](unsigned) {
        later = new (*store) FixMsgEvent();
        madeInAck = later;
    });
    auto* first = new (*store) FixMsgEvent("line", raw.data(), raw.size(), 1, ack, nullptr);
    void* const at = first;
    delete first;
    ASSERT_NE(madeInAck, nullptr);
    EXPECT_NE(madeInAck, at);
    auto* again = new (*store) FixMsgEvent();
    EXPECT_EQ(static_cast<void*>(again), at);
    // Events of the heap and of the store side by side.
    auto* heap = new FixMsgEvent(*again);
    EXPECT_EQ(heap->impl().references(), 2);
    store->close();
    delete heap;
    delete again;
    delete later;
}

// The storage given back last serves the next event, ahead of storage that
// has been free longer (the reserve).
TEST(FixMsgEventStore, TheStorageGivenBackLastServesFirst)
{
    FixMsgEventStore* store = FixMsgEventStore::create();
    store->reserve(4);
    auto* a = new (*store) FixMsgEvent();
    auto* b = new (*store) FixMsgEvent();
    void* const atA = a;
    void* const atB = b;
    delete a;
    delete b;
    auto* c = new (*store) FixMsgEvent();
    auto* d = new (*store) FixMsgEvent();
    EXPECT_EQ(static_cast<void*>(c), atB);
    EXPECT_EQ(static_cast<void*>(d), atA);
    delete c;
    EXPECT_EQ(static_cast<void*>(c = new (*store) FixMsgEvent()), atB);
    delete c;
    delete d;
    store->close();
}

// The owner makes events in its store while other threads delete them: no
// storage is handed out while its event lives.
TEST(FixMsgEventStoreConcurrency, NoStorageServesTwoLiveEvents)
{
    constexpr int Workers = 4;
    constexpr unsigned Events = 20000;
    FixMsgEventStore* store = FixMsgEventStore::create();
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::pair<FixMsgEvent*, unsigned>> inbox[Workers];
    bool done = false;
    std::atomic<unsigned> wrong{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w) {
        threads.emplace_back([&, w] {
            for (;;) {
                std::pair<FixMsgEvent*, unsigned> item;
                {
                    std::unique_lock<std::mutex> g(lock);
                    cv.wait(g, [&] { return done || !inbox[w].empty(); });
                    if (inbox[w].empty()) return;
                    item = inbox[w].front();
                    inbox[w].pop_front();
                }
                if (item.first->seqNo() != item.second) wrong.fetch_add(1);
                delete item.first;
            }
        });
    }
    static const std::string raw = binaryBytes();
    for (unsigned i = 0; i < Events; ++i) {
        auto* e = new (*store) FixMsgEvent("line", raw.data(), raw.size(), i, FixMsgEvent::AckFunctor(), nullptr);
        std::lock_guard<std::mutex> g(lock);
        inbox[i % Workers].emplace_back(e, i);
        cv.notify_all();
    }
    // Closed while the last ones are still being deleted.
    store->close();
    {
        std::lock_guard<std::mutex> g(lock);
        done = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0u);
}

} // namespace
