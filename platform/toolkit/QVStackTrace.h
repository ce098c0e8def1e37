#pragma once
// Stand-in for the toolkit's stack trace: the calling thread's stack, taken
// when the object is made.
#include <string>
#include <vector>

class QVStackTrace {
public:
    static constexpr int MaxFrames = 64;

    QVStackTrace();

    // One frame a line, innermost first; names as the dynamic symbol table
    // gives them.
    std::string asString() const;
    size_t depth() const noexcept { return _frames.size(); }

private:
    std::vector<void*> _frames;
};
