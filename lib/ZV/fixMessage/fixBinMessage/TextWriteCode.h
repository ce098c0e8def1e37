#pragma once
// The code a text write of a run runs, and a group's clear of its bound
// slots. At start each processor gets the fastest its instructions allow;
// the other can be asked for, so that a processor with the wide
// instructions also checks the code that processors without them run. Both
// write the same bytes and leave the same slots.
#include <atomic>

namespace kre::fix::bin {

enum class TextWriteCode {
    Chosen,   // the one chosen for this processor at start
    Baseline, // the instructions every processor of the architecture has
};

// Sets the code of every later write and clear of the process; returns the
// one asked for before. Not while other threads write or clear.
TextWriteCode useTextWriteCode(TextWriteCode code) noexcept;

namespace textcode {

// Unchosen until the first write or clear chooses, then Wide or Baseline.
// Chosen then rather than at load, so that loading the library runs no
// code of it; first uses on several threads all choose the same.
enum State : unsigned char { Unchosen = 0, Wide, Baseline };
extern std::atomic<State> state;
[[gnu::noinline]] State choose() noexcept;

}

}
