#pragma once
// A structured writer that records every call it receives as one line.
#include <kre/writer/StrStreamWriter.h>
#include <kre/writer/Writer.h>

#include <ZV/utility/core/EnumBase.h>

#include <string>
#include <vector>

namespace writertest {

class RecordingWriter : public kre::writer::Writer {
public:
    std::vector<std::string> calls;

    bool initialize(const kre::writer::WriterContext&) override
    {
        calls.push_back("initialize");
        return true;
    }
    void putValue(bool v) override { put("bool", v ? "true" : "false"); }
    void putValue(char v) override { put("char", std::string(1, v)); }
    void putValue(unsigned char v) override { put("uchar", std::to_string(v)); }
    void putValue(short v) override { put("short", std::to_string(v)); }
    void putValue(int v) override { put("int", std::to_string(v)); }
    void putValue(long v) override { put("long", std::to_string(v)); }
    void putValue(unsigned short v) override { put("ushort", std::to_string(v)); }
    void putValue(unsigned int v) override { put("uint", std::to_string(v)); }
    void putValue(unsigned long v) override { put("ulong", std::to_string(v)); }
    void putValue(float v) override { put("float", std::to_string(v)); }
    void putValue(double v) override { put("double", std::to_string(v)); }
    void putValue(const std::string& v) override { put("string", v); }
    void putValue(const RWDateTime&) override { put("datetime", ""); }
    void putValue(const ZVFixTagValueGroup&) override { put("fixgroup", ""); }
    void putValue(const kre::fix::bin::TagValueGroup&) override { put("bfixgroup", ""); }
    void putValue(const kre::utility::EnumBase& v) override { put("enum", v.asString()); }
    void putValue(const ZVFixTag&) override { put("fixtag", ""); }
    void putRef(RefType r) override { calls.push_back("putRef(" + std::to_string(r) + ")"); }
    void startContainer(ContainerType t, std::size_t n) override
    {
        calls.push_back("startContainer(" + std::to_string(t) + "," + std::to_string(n) + ")");
    }
    void endContainer() override { calls.push_back("endContainer"); }
    void startObject(const std::string& name) override { calls.push_back("startObject(" + name + ")"); }
    void endObject() override { calls.push_back("endObject"); }
    void declareField(const std::string& name) override { calls.push_back("declareField(" + name + ")"); }
    void declareMetaField(const std::string& name) override { calls.push_back("declareMetaField(" + name + ")"); }
    void complete() override { calls.push_back("complete"); }
    void startNullObject() override { calls.push_back("startNullObject"); }
    void startNullContainer(ContainerType t) override { calls.push_back("startNullContainer(" + std::to_string(t) + ")"); }

private:
    void put(const char* kind, const std::string& v) { calls.push_back(std::string("putValue(") + kind + ":" + v + ")"); }
};

// An output writer whose structured writer records.
class RecordingStrStreamWriter : public kre::writer::StrStreamWriter {
public:
    kre::writer::Writer& getWriter() const override { return recorder; }
    mutable RecordingWriter recorder;
};

}
