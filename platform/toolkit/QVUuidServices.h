#pragma once
// The toolkit library's UUID services: the process-wide text-form switch,
// parsing of UUID texts and generation of new identifiers.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qvtk {

namespace detail {
// Read on every UUID written as text, possibly from several threads.
extern std::atomic<bool> uuidLegacyMode;
}

// Whether UUIDs are written in the legacy (URL-safe, unpadded) text form.
// Starts false. Inline: read for every UUID text of every report.
inline bool uuidLegacyMode() noexcept { return detail::uuidLegacyMode.load(std::memory_order_relaxed); }
void setUuidLegacyMode(bool on) noexcept;

// Parses a UUID text into 16 bytes. Accepted: 24-character standard Base64
// ending "==", 23-character URL-safe Base64 ending "A", and the 36-character
// hexadecimal form with dashes (8-4-4-4-12). Anything else gives false and
// leaves out untouched.
bool uuidFromText(uint8_t out[16], const char* text, size_t length) noexcept;

// A new random (version 4) identifier from the system's random source.
// Safe to call from any thread; a failing random source raises QVSystemException.
// Each thread reads the kernel's random bytes for 256 identifiers at a time;
// a forked child never gives out the bytes its parent read.
void uuidGenerate(uint8_t out[16]);

}
