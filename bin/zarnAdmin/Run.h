#pragma once
// The zarnAdmin program: sends administration commands to a running
// engine's administration server and prints the replies.
//
//   zarnAdmin --port PORT [--host HOST] [--timeout SECONDS] [COMMAND [WORD...]]
//
// With a command on the command line it sends that one command (its words
// quoted as the server reads them, so that a word keeps its blanks) and
// prints the reply. Without one it reads command lines from standard input,
// each sent as it is typed (empty lines skipped), and prints each reply.
// Every reply is followed by a line break. HOST defaults to 127.0.0.1; the
// time-out (default 30 s) bounds the wait for each reply.
//
// Exit codes: 0 every command had its reply, 1 the server could not be
// reached or the connection failed (the reason on standard error), 2 a
// wrong command line.
#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zarnadmin {

constexpr int ExitOk = 0;
constexpr int ExitConnection = 1;
constexpr int ExitUsage = 2;

struct Options {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    std::chrono::milliseconds timeout{30000};
    std::vector<std::string> words;  // empty: commands from standard input
};

struct ParseResult {
    Options options;
    bool help = false;
    std::string error;  // not empty: a usage error (exit 2)
};

// argv[0] is the program.
ParseResult parseArgs(int argc, const char* const* argv);
std::string usage();

// The words as one command line of the server's wire form; false, with the
// reason, for a word holding a line break.
bool commandLine(const std::vector<std::string>& words, std::string& line, std::string& error);

// Sends the command or the lines of `in`; replies to `out`, failures to `err`.
int run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err);

int main(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

}
