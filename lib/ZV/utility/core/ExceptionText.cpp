#include <ZV/utility/core/ExceptionText.h>

#include <exception>

#include <rw/RWTHRxmsg.h>

namespace kre::utility {

std::string caughtExceptionString()
{
    if (!std::current_exception()) return "no exception";
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const RWTHRxmsg& e) {
        return e.why();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace kre::utility
