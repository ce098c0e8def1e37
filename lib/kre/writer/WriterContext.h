#pragma once
// The configuration of every writer kind at once, handed to a writer's
// initialize: one field per kind, holding that kind's configuration record.
// A caller sets only the kinds it wants to influence; the others stay unset.
//
//   kre::writer::WriterContext context;
//   context.field(kre::writer::config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOff;
//   writer->initialize(context);
#include <kre/qorv/core/DynamicStruct.h>
#include <kre/writer/WriterCfg.h>

namespace kre::writer {

class WriterContext : public qorv::DynamicStruct<WriterContext> {
public:
    ~WriterContext() override;
};

// The fields, in id order; each class name is the bare field name.
namespace config {

QORV_DYNAMIC_FIELD(WriterContext, __no_ns, domWriterCfg, kre::writer::DomWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, streamableDomWriterCfg, kre::writer::StreamableDomWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, prettyWriterCfg, kre::writer::PrettyWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, terseWriterCfg, kre::writer::TerseWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, csvWriterCfg, kre::writer::CsvWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, perlWriterCfg, kre::writer::PerlWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, tableWriterCfg, kre::writer::TableWriterCfg)
QORV_DYNAMIC_FIELD(WriterContext, __no_ns, jsonWriterCfg, kre::writer::JsonWriterCfg)

}

}
