#include <zarnAdmin/Run.h>

#include <app/AdminClient.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarnadmin {

namespace {

bool readPort(const std::string& text, std::uint16_t& port)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool readSeconds(const std::string& text, std::chrono::milliseconds& timeout)
{
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
        return false;
    timeout = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    return true;
}

// Quoted when it is empty or holds a blank or a quote; inside the quotes
// '"' and '\' are escaped.
std::string quoted(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string out = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}

std::string usage()
{
    return "usage: zarnAdmin --port PORT [--host HOST] [--timeout SECONDS] [COMMAND [WORD...]]\n"
           "  without COMMAND, command lines are read from standard input\n";
}

ParseResult parseArgs(int argc, const char* const* argv)
{
    ParseResult result;
    bool portGiven = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg.rfind("--", 0) != 0) break;
        if (arg != "--host" && arg != "--port" && arg != "--timeout") {
            result.error = "unknown option " + arg;
            return result;
        }
        if (i + 1 >= argc) {
            result.error = arg + " needs a value";
            return result;
        }
        const std::string value = argv[++i];
        if (arg == "--host") {
            if (value.empty()) {
                result.error = "--host: empty host";
                return result;
            }
            result.options.host = value;
        } else if (arg == "--port") {
            if (!readPort(value, result.options.port)) {
                result.error = "--port: not a port from 1 to 65535: " + value;
                return result;
            }
            portGiven = true;
        } else if (!readSeconds(value, result.options.timeout)) {
            result.error = "--timeout: not a number of seconds above zero: " + value;
            return result;
        }
    }
    for (; i < argc; ++i) result.options.words.emplace_back(argv[i]);
    if (!portGiven) result.error = "option --port is missing";
    return result;
}

bool commandLine(const std::vector<std::string>& words, std::string& line, std::string& error)
{
    line.clear();
    for (const std::string& word : words) {
        if (word.find_first_of("\r\n") != std::string::npos) {
            error = "a command word holds a line break";
            return false;
        }
        if (!line.empty()) line += ' ';
        line += quoted(word);
    }
    return true;
}

int run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::string single;
    if (!options.words.empty()) {
        std::string error;
        if (!commandLine(options.words, single, error)) {
            err << "zarnAdmin: " << error << "\n";
            return ExitUsage;
        }
    }
    kre::app::core::AdminClient client;
    if (!client.connect(options.host, options.port, options.timeout)) {
        err << "zarnAdmin: cannot connect to " << options.host << ":" << options.port << ": " << client.error()
            << "\n";
        return ExitConnection;
    }
    const auto ask = [&](const std::string& line) {
        std::string reply;
        if (!client.command(line, reply)) {
            err << "zarnAdmin: no reply to {" << line << "}: " << client.error() << "\n";
            return false;
        }
        out << reply << "\n" << std::flush;
        return true;
    };
    if (!options.words.empty()) return ask(single) ? ExitOk : ExitConnection;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!ask(line)) return ExitConnection;
    }
    return ExitOk;
}

int main(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    const ParseResult parsed = parseArgs(argc, argv);
    if (parsed.help) {
        out << usage();
        return ExitOk;
    }
    if (!parsed.error.empty()) {
        err << "zarnAdmin: " << parsed.error << "\n" << usage();
        return ExitUsage;
    }
    return run(parsed.options, in, out, err);
}

}
