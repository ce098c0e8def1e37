#pragma once
// The engine's program and its clients as child processes of a test, run
// from the top of the tree with a folder of their own, and the reading of
// their output lines and of the reports that the clients print.
#include <ZV/utility/core/test-support/ChildProcess.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarnengine::testsupport {

using kre::utility::testsupport::ChildProcess;
using namespace std::chrono_literals;

inline const std::string SourceDir = ZV_SOURCE_DIR;

// A folder of its own for each test: configurations and persistent queues.
class Folder {
public:
    Folder()
    {
        char tmpl[] = "/tmp/zarn-engine-test-XXXXXX";
        _path = ::mkdtemp(tmpl);
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    const std::string& path() const { return _path; }
    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string file = _path + "/" + name;
        std::ofstream(file) << text;
        return file;
    }

private:
    std::string _path;
};

// A program run from the top of the tree (the samples' file names are
// relative to it), both of its output streams read as they come, so that
// it never waits on a full pipe.
class Program {
public:
    Program(const std::string& program, const std::vector<std::string>& args, const Folder& folder)
        : _env(folder), _child(program, args, SourceDir)
    {
        _out = std::thread([this] { drain(&ChildProcess::outLine, &ChildProcess::outEnded, _outLines); });
        _err = std::thread([this] { drain(&ChildProcess::errLine, &ChildProcess::errEnded, _errLines); });
    }
    ~Program()
    {
        if (_child.pid() > 0) _child.signal(SIGKILL);
        join();
    }

    pid_t pid() { return _child.pid(); }
    void signal(int sig) { _child.signal(sig); }
    // The exit code, once both streams have ended.
    int wait()
    {
        join();
        return _child.wait();
    }
    // True once a line of standard error (or output) holds the text (bounded wait).
    bool waitForErr(const std::string& text, std::chrono::seconds bound = 60s) { return waitFor(_errLines, text, bound); }
    bool waitForOut(const std::string& text, std::chrono::seconds bound = 60s) { return waitFor(_outLines, text, bound); }
    std::vector<std::string> out()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _outLines;
    }
    std::vector<std::string> err()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _errLines;
    }
    std::string errText()
    {
        std::string all;
        for (const std::string& l : err()) all += l + '\n';
        return all;
    }

private:
    bool waitFor(const std::vector<std::string>& lines, const std::string& text, std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, bound, [&] {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        });
    }
    // A quiet stream is not an ended one: it is read until it ends.
    void drain(bool (ChildProcess::*next)(std::string&), bool (ChildProcess::*ended)() const,
               std::vector<std::string>& lines)
    {
        std::string line;
        while (!(_child.*ended)()) {
            if (!(_child.*next)(line)) continue;
            std::lock_guard<std::mutex> lock(_mutex);
            lines.push_back(line);
            _changed.notify_all();
        }
    }
    void join()
    {
        if (_out.joinable()) _out.join();
        if (_err.joinable()) _err.join();
    }

    // The engine's persistent queues go to the test's folder.
    struct Persistence {
        explicit Persistence(const Folder& folder)
        {
            ::setenv("KREAPP_PERSISTENCE_PATH", (folder.path() + "/persistence").c_str(), 1);
        }
    };

    Persistence _env;
    ChildProcess _child;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _outLines, _errLines;
    std::thread _out, _err;
};

// The index of the first line holding the text, from `from` on; npos if none.
inline size_t find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return std::string::npos;
}

inline std::string fieldOf(const std::string& report, const std::string& tag)
{
    const std::string key = ";" + tag + "=";
    const std::string text = ";" + report;
    const size_t at = text.find(key);
    if (at == std::string::npos) return "<absent>";
    const size_t from = at + key.size();
    return text.substr(from, text.find(';', from) - from);
}

}
