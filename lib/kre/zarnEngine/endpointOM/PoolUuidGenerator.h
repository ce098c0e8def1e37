#pragma once
// Random version-4 identifiers for executions and crosses: four words of the
// multiply-with-carry source, then the version and variant bits. Each
// generator's source is seeded once, when it is made, with 4096 words read
// from "/dev/urandom"; a device that cannot give them fails the construction.
#include <cstdint>
#include <cstring>
#include <memory>

#include <QVTools/QVRandom.h>
#include <QVTools/QVUuid.h>

namespace kre::pool::OM {

class PoolUuidGenerator {
public:
    PoolUuidGenerator();

    QVUuid operator()() noexcept
    {
        uint32_t w[4];
        _source->generate<4>(w);
        QVUuid u;
        std::memcpy(u.data, w, sizeof w);
        u.data[6] = static_cast<uint8_t>((u.data[6] & 0x0F) | 0x40);
        u.data[8] = static_cast<uint8_t>((u.data[8] & 0x3F) | 0x80);
        return u;
    }

    const QVRandom::MultiplyWithCarry& source() const noexcept { return *_source; }

    // Reads the seed words from the device; throws std::runtime_error when
    // it cannot be opened or gives fewer words.
    static void seedFromDevice(QVRandom::MultiplyWithCarry& source, const char* device = "/dev/urandom");

private:
    std::shared_ptr<QVRandom::MultiplyWithCarry> _source;
};

}
