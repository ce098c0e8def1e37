#pragma once
// A fresh directory under /tmp per test, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <app/base/QVNetPersistence.h>

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qvpersist-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        _path = made ? made : "";
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const noexcept { return _path; }

private:
    std::string _path;
};

struct QueueParams {
    std::string name = "TestEventQueue";
    unsigned long recordSize = 64;
    int maxRecords = 100;
    int autoIncrement = 10;
    int safetyLevel = 2;
};

// An initialised store, or null when initialize refused.
inline std::unique_ptr<QVNetLmdbPersistence> openQueue(const std::string& path, const QueueParams& p = {})
{
    auto q = std::make_unique<QVNetLmdbPersistence>();
    if (!q->initialize(QVNetID(p.name), path, p.recordSize, p.maxRecords, p.autoIncrement, p.safetyLevel, 0))
        return nullptr;
    return q;
}
