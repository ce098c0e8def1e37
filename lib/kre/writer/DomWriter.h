#pragma once
// The "DomWriter" output writer: records as an XML document. Registered in
// the writer factory under its class name at load time.
//
// Layout: the declaration, then one root element named by the streamable
// DOM configuration's root element name (streamableDomWriterCfg; "Results"
// when it is empty) holding one element per record, named by the record,
// with one Field element per field, in the order written:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Orders>
//     <Order>
//       <Field name="OrderUUId">a&lt;b</Field>
//       <Field name="Note"/>
//     </Order>
//     <Order/>
//   </Orders>
//
// Field names go in an attribute, so that any name (a tag number, say)
// stays well formed. Values and names are escaped (& < > " ' and tab, line
// feed and carriage return as references); other control characters, which
// XML cannot carry, become U+FFFD. An empty or null value is an empty Field
// element. In the root and record names a character that an XML name cannot
// hold becomes "_", and a name that cannot start as it does is prefixed
// with "_". A document without records is the root element alone.
//
// adopt appends another document's records.
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool domWriterRegistered;

class DomWriter : public ConfiguredWriter<config::WriterContext_streamableDomWriterCfgTraits> {
public:
    static const char* const ClassName; // "DomWriter"

    DomWriter();
    ~DomWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
