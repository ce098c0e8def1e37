#include "WriterContext.h"

namespace kre::writer {

WriterContext::~WriterContext() = default;

}
