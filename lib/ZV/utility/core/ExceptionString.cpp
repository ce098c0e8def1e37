#include <ZV/utility/core/ExceptionString.h>

#include <exception>

#include <rw/RWTHRxmsg.h>

namespace kre::utility {

std::string caughtExceptionString()
{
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
