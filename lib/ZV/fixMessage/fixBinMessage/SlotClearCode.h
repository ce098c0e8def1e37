#pragma once
// The code a clear of a group's bound slots runs. At start each processor
// gets the fastest its instructions allow; the other can be asked for, so
// that a processor with the wide instructions also checks the code that
// processors without them run. Both leave every slot the same.

namespace kre::fix::bin {

enum class SlotClearCode {
    Chosen,   // the one chosen for this processor at start
    Baseline, // the instructions every processor of the architecture has
};

// Sets the code of every later clear of the process; returns the one asked
// for before. Not while other threads clear.
SlotClearCode useSlotClearCode(SlotClearCode code) noexcept;

}
