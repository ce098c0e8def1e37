#pragma once
// The code a flat text parse runs. At start each processor gets the
// fastest its instructions allow; the others can be asked for, so that a
// processor with the wide instructions also checks the code that
// processors without them run. Every code keeps the same fields with the
// same faults.

namespace kre::fix::bin {

enum class TextParseCode {
    Chosen,   // the one chosen for this processor at start
    Baseline, // the instructions every processor of the architecture has
    Bytes,    // no vector instructions: copy and marks a byte at a time
};

// Sets the code of every later parse of the process; returns the one asked
// for before. Not while other threads parse.
TextParseCode useTextParseCode(TextParseCode code) noexcept;

}
