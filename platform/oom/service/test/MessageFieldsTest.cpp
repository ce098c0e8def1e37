#include <oom/service/MessageFields.h>

#include <oom/service/test-support/FixText.h>

#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/utility/core/test-support/AllocationCount.h>
#include <fix/ZVFixProtocol.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kre::oom::Fields;
using kre::oom::service::FieldReader;

// The fields as the service first read them: the binary message rendered
// as a whole text, then the text split at each SOH into new strings.
bool splitText(kre::fix::bin::Message& scratch, const char* data, size_t len, Fields& fields)
{
    using kre::fix::bin::TagValueGroup;
    TagValueGroup::OBuffer out;
    std::string_view text(data, len);
    if (len >= sizeof(std::uint32_t) && TagValueGroup::getEncoding(data, len) == TagValueGroup::Binary) {
        if (!scratch.setBinBuffer(data, len, true, true)) return false;
        scratch.writeAscii(out, ZVFixProtocol::_tagByte, '\x01', false, nullptr);
        text = std::string_view(out.getBuffer(), out.pcount());
    }
    fields.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\x01', at);
        if (end == std::string_view::npos) end = text.size();
        const size_t eq = text.find('=', at);
        if (eq != std::string_view::npos && eq < end && eq > at) {
            unsigned tag = 0;
            bool digits = true;
            for (size_t i = at; i < eq; ++i) {
                if (text[i] < '0' || text[i] > '9') digits = false;
                tag = tag * 10 + unsigned(text[i] - '0');
            }
            if (digits) fields.emplace_back(static_cast<int>(tag), std::string(text.substr(eq + 1, end - eq - 1)));
        }
        at = end + 1;
    }
    return !fields.empty();
}

std::string soh(std::string text)
{
    for (char& c : text)
        if (c == '|') c = '\x01';
    return text;
}

struct Kind {
    const char* name;
    std::string bytes;
};

std::vector<Kind> kinds()
{
    const std::string topic = "|7202=prod/us/oms/1/zarn/RSP/AtoM";
    const std::string uuid = "|10914=jO74jWMeQ9qgQ5FKR2Ykow==|10916=1";
    const std::string ack
        = "35=8|6=0|11=B1|14=0|17=hASd+HXqT4WvjoO/3NsJOA==|20=0|150=0|31=0|32=0|151=100|39=0"
          "|37=jO74jWMeQ9qgQ5FKR2Ykow==|38=100|47=A|54=1|59=0|60=20261231-05:58:56.359|12599=42293400802562"
          "|12600=42293403364430|10827=A|10010=ZAVORA|11090=zarnEngine|11091=1.0|7339=20261231-05:58:56.359"
          "|7523=150.1|7521=150|273=05:58:56|12461=0|7319=IBM.N|7565=vm:1693"
          + uuid + topic + "|10197=TNL000000001|40=2|44=150.1|55=IBM";
    const std::string binary = "\x01\x02\x03\x04";
    std::vector<Kind> out = {
        {"new order", oomtest::binary("35=D|11=B1|55=IBM|7319=IBM.N|54=1|38=100|40=2|44=150.10|59=0|47=A" + uuid + topic)},
        {"replace", oomtest::binary("35=G|11=S3R|41=S3|55=IBM|54=2|38=300|40=2|44=150.00" + uuid + topic)},
        {"cancel", oomtest::binary("35=F|11=B2C|41=B2|55=IBM|54=1|38=200" + uuid + topic)},
        {"ack", oomtest::binary(ack)},
        {"cancel reject", oomtest::binary("35=9|434=2|39=0|58=Too late to replace: order is filled" + uuid)},
        {"header", oomtest::binary("8=FIX.4.2|9=120|35=8|49=SND|56=TGT|34=5|52=20261231-05:58:56.359|150=2|39=2" + uuid)},
        {"repeating group",
         oomtest::binary("35=8|150=0|453=2|448=P1|447=D|452=1|448=P2|447=D|452=3|55=IBM" + uuid)},
        {"data field", oomtest::binary("35=8|95=5|96=ab=cd|150=0" + uuid)},
        {"empty value", oomtest::binary("35=8|58=|150=0" + uuid)},
        {"long text", oomtest::binary("35=8|58=" + std::string(9000, 'x') + "|150=4" + uuid)},
        {"text", soh("35=D|11=c1|38=300" + uuid + "|")},
        {"text, no last SOH", soh("35=8|150=0" + uuid)},
        {"text, odd pairs", soh("||=x|ab=1|58|12a=3| 7=1|55=I=B=M|58=|99999999999=1|007=2|10914=u2")},
        {"text, no field", soh("|||abc|=|")},
        {"empty", ""},
        {"three bytes", "8=F"},
    };
    const std::string whole = out[3].bytes;
    out.push_back({"binary, cut short", whole.substr(0, whole.size() / 2)});
    out.push_back({"binary start, then noise", binary + std::string(200, 'z')});
    for (size_t i = 0; i < 10; ++i) EXPECT_FALSE(out[i].bytes.empty()) << out[i].name << " does not read as FIX text";
    return out;
}

// Each kind of message gives the fields, their order and values, that the
// whole text split at its SOHs gives; read after one another by one reader,
// and again once its buffers have grown.
TEST(FieldReader, TheFieldsOfTheWholeTextSplit)
{
    const std::vector<Kind> table = kinds();
    FieldReader reader;
    kre::fix::bin::Message scratch;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Kind& k : table) {
            Fields expected;
            const bool read = splitText(scratch, k.bytes.data(), k.bytes.size(), expected);
            const auto got = reader.read(k.bytes.data(), k.bytes.size());
            EXPECT_EQ(read, !got.empty()) << k.name;
            if (read) {
                EXPECT_EQ(kre::oom::service::owned(got), expected) << k.name;
            }
        }
    }
    // Some of the table read as something, some as nothing.
    EXPECT_EQ(reader.read(table[3].bytes.data(), table[3].bytes.size()).back(), (kre::oom::service::FieldView{10, "000"}));
    EXPECT_TRUE(reader.read(table.back().bytes.data(), table.back().bytes.size()).empty());
}

// Once grown, a read of the engine's messages takes no heap memory.
TEST(FieldReader, NoHeapMemoryOnceGrown)
{
    if (!kre::utility::testsupport::allocationsCounted()) GTEST_SKIP() << "allocations are not counted here";
    const std::vector<Kind> table = kinds();
    FieldReader reader;
    for (const Kind& k : table) reader.read(k.bytes.data(), k.bytes.size());
    kre::utility::testsupport::AllocationScope scope;
    size_t fields = 0;
    for (size_t i = 0; i < 4; ++i) fields += reader.read(table[i].bytes.data(), table[i].bytes.size()).size();
    EXPECT_GT(fields, 60u);
    EXPECT_EQ(scope.count(), 0);
}

}
