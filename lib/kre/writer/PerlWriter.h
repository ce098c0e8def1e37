#pragma once
// The "PerlWriter" output writer: records as Perl data, one anonymous hash
// per record. Registered in the writer factory under its class name at
// load time.
//
// Layout (perlWriterCfg): the records, one hash a line with the fields in
// the order written, go into an array reference, or with _writeAsList into
// a list; a variable name (_varName) makes it an assignment to $name or
// @name. _noOpenDelim leaves out the enclosing delimiters (and with them the
// assignment), for a caller that supplies the list: only the items remain,
// each ended by a comma.
//
//   [                                  $orders = [
//     { 'Id' => "a\"b", 'Qty' => 100 },  { 'Id' => "x" },
//   ]                                  ];
//
//   (                                  { 'Id' => "x", 'Note' => undef },
//     { 'Id' => "x" },                 {},
//   )
//
// Numbers are bare (an infinite or undefined one is quoted text), bool is
// 1 or 0, a null value undef. Keys are single-quoted. With _escapeValue (the
// default) text values are double-quoted with \ " $ @ escaped and control
// characters as \b \f \n \r \t or \x{HH}, so that each record stays on its line;
// without it they are single-quoted with only \ and ' escaped, line breaks
// kept. Without records the output is the empty delimiters, or with
// _noOpenDelim the empty text.
//
// adopt appends another writer's records.
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool perlWriterRegistered;

class PerlWriter : public ConfiguredWriter<config::WriterContext_perlWriterCfgTraits> {
public:
    static const char* const ClassName; // "PerlWriter"

    PerlWriter();
    ~PerlWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
