#pragma once
// The engine's common FIX tags: ConfigUS::FixTags at slots 1 to 89, then the
// header tags the list lacks (8, 9, 52, 34 at slots 90 to 93), registered
// while the program loads, before any message exists.
//
// Every program that links the engine library carries the registration: the
// library's link interface forces the symbol of registerCommonTags into the
// link (see the library's CMakeLists.txt), so the object file with its
// initialiser is never dropped from the static library.

namespace kre::pool::OM {

// True when the load-time registration filled the table, false when an
// application registration had already run.
extern bool registerCommonTags;

// The registration itself; a second call stores nothing and returns false.
bool registerEngineCommonTags();

}
