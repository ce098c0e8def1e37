#pragma once
// Common side of the output writers: their structured writer collects flat
// records (a name and named single values, in the order written), and each
// kind lays the collected records out as text when asked (asString). Keeping
// records rather than text is what lets one writer take in another's
// (adopt): the answers of several handlers become one output.
//
// What every kind accepts, through getWriter():
//   startObject(name), then declareField(name) (or declareMetaField) and one
//   value per field, then endObject(). A record that repeats a field keeps
//   its first value. Values: numbers in decimal (floating point in the
//   shortest form that reads back the same), bool, char and text, enums by
//   their names, dates in ISO 8601; a null reference, null object or null
//   container is a null value, which each kind shows in its own way.
//   Containers, nested objects, FIX values and a value outside a declared
//   field raise Assertion.
//
// initialize takes the kind's configuration from the context and starts an
// empty output. adopt takes another writer's records (one of another kind
// raises Assertion); a writer never initialized first takes the settings of
// the writer it adopts, so a merged answer keeps the answers' layout.
//
// One thread at a time.
#include <string>
#include <utility>
#include <vector>

#include <kre/qorv/core/DynamicStruct.h>
#include <kre/writer/StrStreamWriter.h>
#include <kre/writer/Writer.h>
#include <kre/writer/WriterContext.h>

namespace kre::writer {

// One value of a record, as text, with what it was given as.
struct FieldValue {
    enum Kind { Text, Number, Bool, Null };
    Kind kind = Text;
    std::string text; // Bool: "true" or "false"; Null: empty

    // A finite number, which formats with bare numbers can show as it is.
    bool plainNumber() const { return kind == Number && text.find_first_of("in") == std::string::npos; }
};

struct Record {
    std::string name;
    std::vector<std::pair<std::string, FieldValue>> fields;

    // The value of a field, or null when the record has no such field.
    const FieldValue* find(const std::string& field) const;
};

// Appends text between double quotes, escaped by backslashes: the
// characters of `literal` (at least " and \) as themselves, \b \f \n \r \t,
// and other control characters as hexPrefix, two hex digits, hexSuffix.
void appendBackslashQuoted(std::string& out, const std::string& text, const char* literal, const char* hexPrefix,
                           const char* hexSuffix);

// The columns of a row layout: the configured ones, or else the field names
// in the order first written. Merging adds the names it lacks.
class Columns {
public:
    void configure(const std::vector<std::string>& names);
    // Adds the record's field names unless the columns are configured.
    void see(const Record& record);
    void merge(const Columns& other);
    const std::vector<std::string>& names() const noexcept { return _names; }

private:
    void add(const std::string& name);

    bool _fixed = false;
    std::vector<std::string> _names;
};

class RecordWriter : public StrStreamWriter {
public:
    ~RecordWriter() override;
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    bool initialize(const WriterContext& context) final;
    void adopt(StrStreamWriter& other) final;
    Writer& getWriter() const final { return _sink; }

    const std::vector<Record>& records() const noexcept { return _records; }

protected:
    RecordWriter();

    // Resets the settings to the kind's defaults, then reads its
    // configuration, when the context holds one.
    virtual void configure(const WriterContext& context) = 0;
    // Copies the settings of another writer of this kind.
    virtual void takeSettings(const RecordWriter& other) = 0;
    // Called for every record taken in, written or adopted, before it is kept.
    virtual void seeRecord(const Record&) {}
    // Called after the records of another writer of this kind were taken in.
    virtual void adopted(const RecordWriter&) {}

    // The configuration record of a context field; null when it is unset.
    template <class Traits>
    static const typename Traits::type* configOf(const WriterContext& context,
                                                 const kre::utility::TypedEnum<Traits, typename WriterContext::field_type>& field)
    {
        using Value = qorv::DynamicFieldValueT<Traits>;
        const auto set = context.getValue(field);
        const auto* value = dynamic_cast<const Value*>(set.get());
        return value ? &value->value : nullptr;
    }

private:
    // The structured side: turns objects and fields into records.
    class Sink final : public Writer {
    public:
        explicit Sink(RecordWriter& owner) : _owner(owner) {}

        bool initialize(const WriterContext& context) override { return _owner.initialize(context); }

        void putValue(bool value) override;
        void putValue(char value) override;
        void putValue(unsigned char value) override;
        void putValue(short value) override;
        void putValue(int value) override;
        void putValue(long value) override;
        void putValue(unsigned short value) override;
        void putValue(unsigned int value) override;
        void putValue(unsigned long value) override;
        void putValue(float value) override;
        void putValue(double value) override;
        void putValue(const std::string& value) override;
        void putValue(const RWDateTime& value) override;
        void putValue(const ZVFixTagValueGroup& value) override;
        void putValue(const kre::fix::bin::TagValueGroup& value) override;
        void putValue(const kre::utility::EnumBase& value) override;
        void putValue(const ZVFixTag& value) override;

        void putRef(RefType ref) override;
        void startContainer(ContainerType type, std::size_t count) override;
        void endContainer() override;
        void startObject(const std::string& name) override;
        void endObject() override;
        void declareField(const std::string& name) override;
        void declareMetaField(const std::string& name) override;
        void complete() override {}
        void startNullObject() override;
        void startNullContainer(ContainerType type) override;

        void reset();

    private:
        void value(FieldValue::Kind kind, std::string text);

        RecordWriter& _owner;
        bool _inRecord = false;
        bool _fieldOpen = false;
        std::string _field;
        Record _record;
    };

    void keep(Record record);

    bool _initialized = false;
    std::vector<Record> _records;
    mutable Sink _sink;
};

// A writer kind whose settings are one configuration record of the context,
// its defaults when the context holds none.
template <class Traits>
class ConfiguredWriter : public RecordWriter {
public:
    using Cfg = typename Traits::type;
    using Field = kre::utility::TypedEnum<Traits, typename WriterContext::field_type>;

    const Cfg& settings() const noexcept { return _cfg; }

protected:
    explicit ConfiguredWriter(const Field& field) : _field(&field) {}

    void configure(const WriterContext& context) override
    {
        const Cfg* cfg = configOf(context, *_field);
        _cfg = cfg ? *cfg : Cfg();
    }
    void takeSettings(const RecordWriter& other) override { _cfg = static_cast<const ConfiguredWriter&>(other)._cfg; }

    Cfg _cfg;

private:
    const Field* _field;
};

// A writer kind that lays records out in rows under columns: the configured
// record's _columns, or the field names as first written; adopting merges
// the columns.
template <class Traits>
class ColumnWriter : public ConfiguredWriter<Traits> {
    using Base = ConfiguredWriter<Traits>;

protected:
    using Base::Base;

    void configure(const WriterContext& context) override
    {
        Base::configure(context);
        _columns.configure(this->_cfg._columns);
    }
    void takeSettings(const RecordWriter& other) override
    {
        Base::takeSettings(other);
        _columns = static_cast<const ColumnWriter&>(other)._columns;
    }
    void seeRecord(const Record& record) override { _columns.see(record); }
    void adopted(const RecordWriter& other) override { _columns.merge(static_cast<const ColumnWriter&>(other)._columns); }

    Columns _columns;
};

}
