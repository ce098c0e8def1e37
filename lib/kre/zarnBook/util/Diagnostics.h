#ifndef KRE_ZARNBOOK_UTIL_DIAGNOSTICS_H
#define KRE_ZARNBOOK_UTIL_DIAGNOSTICS_H

#include <cstddef>
#include <sstream>
#include <string>

namespace kre {
namespace pool {
namespace OM {

// Timing probe; the disabled form has no state and costs nothing.
template <bool Enabled>
class Probe;

template <>
class Probe<false>
{
public:
  void start() noexcept {}
  void stop() noexcept {}
  void stopStart() noexcept {}
  void reset() noexcept {}
  std::string str() const { return std::string(); }
  double usecs() const noexcept { return 0.0; }
};

// Event counter; the disabled form holds 0 and never moves.
template <bool Enabled>
class Counter;

template <>
class Counter<false>
{
public:
  void increment() noexcept {}
  void add(std::size_t) noexcept {}
  void reset() noexcept {}
  std::size_t value() const noexcept { return _value; }

private:
  std::size_t _value = 0;
};

// A book's probes, counters, logging switch and round log. Per-side members
// are indexed 0 buy, 1 sell.
template <bool Enabled>
class Diagnostics
{
public:
  Diagnostics() = default;
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  void setLoggingEnabled(bool enabled) noexcept { _loggingEnabled = enabled; }
  bool loggingEnabled() const noexcept { return _loggingEnabled; }

  std::ostringstream& log() noexcept { return _log; }
  const std::ostringstream& log() const noexcept { return _log; }

  Probe<Enabled> probeTotal;
  Probe<Enabled> probePriceFind[2];
  Probe<Enabled> probeKeyGen[2];
  Probe<Enabled> probeSort[2];
  Probe<Enabled> probeMatch;
  Counter<Enabled> entryCount[2];
  Counter<Enabled> effectiveEntryCount[2];
  Counter<Enabled> entriesVisitCount[2];
  Counter<Enabled> matchFailCount;
  Counter<Enabled> matchSuccessCount;

private:
  bool _loggingEnabled = false;
  std::ostringstream _log;
};

typedef Diagnostics<false> BookDiagnostics;

} // namespace OM
} // namespace pool
} // namespace kre

#endif
