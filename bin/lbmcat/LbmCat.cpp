#include "LbmCat.h"

#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/utility/core/Regex.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lbmcat {

namespace {

constexpr char Soh = '\x01';

// Splits "a,b" into its names; an empty name is an error.
bool splitStores(const std::string& list, std::vector<std::string>& out, std::string& error)
{
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (name.empty()) {
            error = "--stores: empty store name in \"" + list + "\"";
            return false;
        }
        out.push_back(name);
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

void appendEscaped(std::string& out, const char* data, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == Soh) {
            out += ';';
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
}

const char* typeName(int type)
{
    switch (type) {
    case LBM_MSG_DATA: return "DATA";
    case LBM_MSG_EOS: return "EOS";
    case LBM_MSG_REQUEST: return "REQUEST";
    case LBM_MSG_RESPONSE: return "RESPONSE";
    case LBM_MSG_UNRECOVERABLE_LOSS: return "UNRECOVERABLE_LOSS";
    case LBM_MSG_UNRECOVERABLE_LOSS_BURST: return "UNRECOVERABLE_LOSS_BURST";
    case LBM_MSG_NO_SOURCE_NOTIFICATION: return "NO_SOURCE_NOTIFICATION";
    case LBM_MSG_UME_REGISTRATION_ERROR: return "UME_REGISTRATION_ERROR";
    case LBM_MSG_UME_REGISTRATION_CHANGE: return "UME_REGISTRATION_CHANGE";
    case LBM_MSG_UME_REGISTRATION_SUCCESS_EX: return "UME_REGISTRATION_SUCCESS_EX";
    case LBM_MSG_UME_REGISTRATION_COMPLETE_EX: return "UME_REGISTRATION_COMPLETE_EX";
    case LBM_MSG_BOS: return "BOS";
    default: return nullptr;
    }
}

std::string hex(unsigned v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// The text of a store record; the records come as the bus made them, but a
// short one (an injected message) is shown by its size only.
std::string recordText(const lbm_msg_t& msg)
{
    if (msg.type == LBM_MSG_UME_REGISTRATION_SUCCESS_EX) {
        if (msg.len < sizeof(lbm_msg_ume_registration_ex_t) || !msg.data) return "<record of " + std::to_string(msg.len) + " bytes>";
        lbm_msg_ume_registration_ex_t r;
        std::memcpy(&r, msg.data, sizeof r);
        return "store=" + std::string(r.store ? r.store : "") + " store_index=" + std::to_string(r.store_index)
             + " src_registration_id=" + std::to_string(r.src_registration_id)
             + " rcv_registration_id=" + std::to_string(r.rcv_registration_id)
             + " sequence_number=" + std::to_string(r.sequence_number) + " flags=" + hex(unsigned(r.flags));
    }
    if (msg.len < sizeof(lbm_msg_ume_registration_complete_ex_t) || !msg.data)
        return "<record of " + std::to_string(msg.len) + " bytes>";
    lbm_msg_ume_registration_complete_ex_t r;
    std::memcpy(&r, msg.data, sizeof r);
    return "sequence_number=" + std::to_string(r.sequence_number) + " flags=" + hex(unsigned(r.flags));
}

}

std::string usage()
{
    return "usage: lbmcat pub -t TOPIC [--stores STORE[,STORE...]] [--nats URL]\n"
           "       lbmcat sub (-t TOPIC | -w PATTERN) [--nats URL]\n"
           "pub sends each line of standard input as one message, \";\" and \"|\" standing for SOH;\n"
           "sub prints each message: type, sequence number, source, topic, flags and text.\n"
           "STORE is a store name, optionally with \":registration id[:group index]\".\n"
           "Without --nats the bus is the in-process one.\n";
}

ParseResult parseArgs(int argc, const char* const* argv)
{
    ParseResult r;
    auto fail = [&r](std::string text) {
        r.error = std::move(text);
        return r;
    };
    if (argc < 2) return fail("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        r.help = true;
        return r;
    }
    if (command == "pub")
        r.options.mode = Mode::Pub;
    else if (command == "sub")
        r.options.mode = Mode::Sub;
    else
        return fail("unknown command: " + command);
    const bool pub = r.options.mode == Mode::Pub;

    bool seenTopic = false, seenPattern = false, seenStores = false, seenNats = false;
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            r.help = true;
            return r;
        }
        bool* seen = nullptr;
        if (opt == "-t")
            seen = &seenTopic;
        else if (opt == "-w" && !pub)
            seen = &seenPattern;
        else if (opt == "--stores" && pub)
            seen = &seenStores;
        else if (opt == "--nats")
            seen = &seenNats;
        else if (opt == "-w" || opt == "--stores")
            return fail("option " + opt + " is not for " + command);
        else if (!opt.empty() && opt[0] == '-')
            return fail("unknown option: " + opt);
        else
            return fail("unexpected argument: " + opt);
        if (*seen) return fail("option " + opt + " given twice");
        *seen = true;
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return fail("option " + opt + " needs a value");
        const std::string value = argv[++i];
        if (opt == "-t")
            r.options.topic = value;
        else if (opt == "-w")
            r.options.pattern = value;
        else if (opt == "--nats")
            r.options.natsUrl = value;
        else if (!splitStores(value, r.options.stores, r.error))
            return r;
    }
    if (seenTopic && seenPattern) return fail("options -t and -w exclude each other");
    if (!seenTopic && !seenPattern) return fail(pub ? "pub needs -t TOPIC" : "sub needs -t TOPIC or -w PATTERN");
    if (seenPattern) {
        // The bus compiles the pattern the same way; a bad one is the user's
        // mistake, not the bus's.
        try {
            kre::utility::Regex check(r.options.pattern);
        } catch (const std::invalid_argument& e) {
            return fail("option -w: the pattern does not compile: " + std::string(e.what()));
        }
    }
    return r;
}

std::string fixTextOfLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) return {};
    std::string text(line);
    for (char& c : text)
        if (c == ';' || c == '|') c = Soh;
    return text;
}

std::string payloadText(const char* data, size_t len)
{
    using kre::fix::bin::TagValueGroup;
    // getEncoding reads a whole word: shorter payloads are text.
    if (len >= sizeof(uint32_t) && TagValueGroup::getEncoding(data, len) == TagValueGroup::Binary) {
        const std::unique_ptr<kre::fix::bin::Message> message(kre::fix::bin::MessageFactory::allocate(data, len));
        if (!message) return "<unreadable binary FIX, " + std::to_string(len) + " bytes>";
        std::string text;
        const std::string form = message->asString();
        appendEscaped(text, form.data(), form.size());
        return text;
    }
    std::string text;
    appendEscaped(text, data, len);
    return text;
}

std::string renderMessage(const lbm_msg_t& msg)
{
    const char* name = typeName(msg.type);
    std::string line = name ? name : "TYPE" + std::to_string(msg.type);
    line += " seq=" + std::to_string(msg.sequence_number);
    line += " source=" + std::string(msg.source ? msg.source : "");
    line += " topic=" + std::string(msg.topic_name ? msg.topic_name : "");
    line += " flags=" + hex(unsigned(msg.flags));
    std::string text;
    if (msg.type == LBM_MSG_UME_REGISTRATION_SUCCESS_EX || msg.type == LBM_MSG_UME_REGISTRATION_COMPLETE_EX) {
        text = recordText(msg);
    } else if (msg.data && msg.len > 0) {
        size_t len = msg.len;
        // The bus's own notices are C texts; their NUL is not shown.
        if (msg.type != LBM_MSG_DATA && msg.type != LBM_MSG_REQUEST && msg.type != LBM_MSG_RESPONSE
            && msg.data[len - 1] == '\0')
            --len;
        text = payloadText(msg.data, len);
    }
    if (!text.empty()) line += ' ' + text;
    return line;
}

}
