#include <kre/zarnEngine/endpointOM/PoolUuidGenerator.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kre::pool::OM {

PoolUuidGenerator::PoolUuidGenerator() : _source(std::make_shared<QVRandom::MultiplyWithCarry>(0u))
{
    seedFromDevice(*_source);
}

void PoolUuidGenerator::seedFromDevice(QVRandom::MultiplyWithCarry& source, const char* device)
{
    std::vector<uint32_t> words(QVRandom::MultiplyWithCarry::LAG);
    std::FILE* f = std::fopen(device, "rb");
    if (f == nullptr) throw std::runtime_error(std::string("Cannot open the random device ") + device);
    const size_t read = std::fread(words.data(), sizeof(uint32_t), words.size(), f);
    std::fclose(f);
    if (read != words.size()) throw std::runtime_error(std::string("Short read of the random device ") + device);
    source.seed(words.begin(), words.end());
}

}
