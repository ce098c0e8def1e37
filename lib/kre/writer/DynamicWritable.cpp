#include "DynamicWritable.h"

namespace kre::writer {

void write(const StrStreamWriter::Ptr& w_, const DynamicWritable::Ptr& writable_)
{
    KRE_WRITER_ASSERT(w_);
    Writer& w = w_->getWriter();
    KRE_WRITER_ASSERT(writable_);
    writable_->write(w);
}

}
