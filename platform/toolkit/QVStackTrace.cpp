#include "QVStackTrace.h"

#include <cstdlib>
#include <execinfo.h>

QVStackTrace::QVStackTrace()
{
    void* frames[MaxFrames];
    const int n = ::backtrace(frames, MaxFrames);
    // Frame 0 is this constructor.
    if (n > 1) _frames.assign(frames + 1, frames + n);
}

std::string QVStackTrace::asString() const
{
    std::string out;
    if (_frames.empty()) return out;
    char** symbols = ::backtrace_symbols(_frames.data(), static_cast<int>(_frames.size()));
    for (size_t i = 0; i < _frames.size(); ++i) {
        out += symbols ? symbols[i] : "?";
        out += '\n';
    }
    std::free(symbols);
    return out;
}
