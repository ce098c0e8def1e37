#pragma once
// The time stamps of the reports. The transaction date-time text is made at
// most once per handled event (every report of one event carries the same
// text), and then only its millisecond digits change unless the second has;
// the date is rewritten once a day. The market-data entry time is redone
// only when a symbol's receive time changes. One thread (the handler's).
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include <kre/zarnRules/types/ConfigUS.h>

namespace kre::pool::OM {

class DateTimeEnricher {
public:
    static constexpr size_t TextLength = 21;
    using Clock = int (*)(timeval*, void*);

    // `clock` stands for gettimeofday (tests pass their own).
    explicit DateTimeEnricher(Clock clock = defaultClock());

    // The whole text and the epoch second of the last UTC midnight, from a
    // clock read or from the given reading.
    void init();
    void init(const timeval& tv);
    // Brings the text to now: the milliseconds, and the time of day when the
    // second has changed (the date too on a new UTC day).
    void computeDateTime();
    void invalidate() noexcept { _valid = false; }
    bool isValid() const noexcept { return _valid; }
    time_t midnightEpoch() const noexcept { return _midnightEpoch; }

    // The text of this event, made on its first use.
    const char* text()
    {
        if (!_valid) {
            computeDateTime();
            _valid = true;
        }
        return _buffer;
    }
    // The same with its length, which the day's text fixes.
    kre::fix::bin::TagValueBuffer textView()
    {
        const char* t = text();
        return {t, _length};
    }
    // TransactTime (60) and EntryTime (7339). Inline, as the writes of the
    // reports around it are.
    [[gnu::always_inline]] void enrich(TagAccess& tags)
    {
        const char* t = text();
        tags.setPair<60>(kre::fix::bin::TagValueBuffer{t, TextLength});
        tags.setPair<7339>(kre::fix::bin::TagValueBuffer{t, TextLength});
    }

    static Clock defaultClock() noexcept;

private:
    Clock _clock;
    time_t _midnightEpoch = 0;
    bool _valid = false;
    char _buffer[32] = {};
    size_t _length = 0;
    time_t _previousSecs = 0;
};

class MDEntryTimeEnricher {
public:
    static constexpr size_t TextLength = 8;

    // MDEntryTime (273) from a receive time in nanoseconds.
    void enrich(TagAccess& tags, uint64_t nanos)
    {
        if (nanos != _previousNanos) update(nanos);
        tags.setPair<273>(kre::fix::bin::TagValueBuffer{_buffer, TextLength});
    }
    const char* text() const noexcept { return _buffer; }

private:
    // The text of a receive time other than the last one's.
    void update(uint64_t nanos) noexcept;

    char _buffer[TextLength + 1] = {'0', '0', ':', '0', '0', ':', '0', '0', '\0'};
    time_t _previousSecs = 0;
    uint64_t _previousNanos = 0;
};

class TimeEnricher {
public:
    explicit TimeEnricher(DateTimeEnricher::Clock clock = DateTimeEnricher::defaultClock()) : _dateTimeEnricher(clock) {}

    void transactionStart() noexcept { _dateTimeEnricher.invalidate(); }
    DateTimeEnricher& dateTimeEnricher() noexcept { return _dateTimeEnricher; }
    MDEntryTimeEnricher& mdEntryTimeEnricher() noexcept { return _mdEntryTimeEnricher; }

private:
    MDEntryTimeEnricher _mdEntryTimeEnricher;
    DateTimeEnricher _dateTimeEnricher;
};

}
