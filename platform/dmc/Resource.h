#pragma once
// Stand-in for the application framework's drop-message collector: keeps
// every dropped message with its reason, in the order they came, for the
// operators (and tests) to read back. Safe from any thread.
#include <mutex>
#include <string>
#include <vector>

#include <fix/ZVFixMessageFactory.h>
#include <rw/RWCString.h>

namespace kre::dmc {

class Resource {
public:
    struct Drop {
        std::string reason;
        ZVFixMessagePtr message;
    };

    // The process's collector, made on first use.
    static Resource& instance();

    // Keeps the message under the reason; a null message is not kept.
    void handleMessage(const RWCString& reason, const ZVFixMessagePtr& message);

    std::vector<Drop> drops() const;
    size_t size() const;
    void clear();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

private:
    Resource() = default;

    mutable std::mutex _mutex;
    std::vector<Drop> _drops;
};

}
