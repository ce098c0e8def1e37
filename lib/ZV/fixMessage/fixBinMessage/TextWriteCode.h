#pragma once
// The code a text write of a run runs. At start each processor gets the
// fastest its instructions allow; the other can be asked for, so that a
// processor with the wide instructions also checks the code that
// processors without them run. Both write the same bytes.

namespace kre::fix::bin {

enum class TextWriteCode {
    Chosen,   // the one chosen for this processor at start
    Baseline, // the instructions every processor of the architecture has
};

// Sets the code of every later write of the process; returns the one asked
// for before. Not while other threads write.
TextWriteCode useTextWriteCode(TextWriteCode code) noexcept;

}
