#include <QVBase/QVHash.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::array<char, 256> referenceBytes()
{
    std::array<char, 256> b{};
    for (int i = 0; i < 256; ++i) b[i] = static_cast<char>(i);
    return b;
}

struct Reference {
    size_t length;
    uint64_t hash;
};

std::vector<Reference> loadReference()
{
    std::ifstream in(std::string(ZV_TEST_DATA_DIR) + "/cityhash64-v1.0.tsv");
    std::vector<Reference> out;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string input, len, hex;
        if (!(ls >> input >> len >> hex)) continue;
        out.push_back({std::stoul(len), std::stoull(hex, nullptr, 16)});
    }
    return out;
}

TEST(QVHashFunction, MatchesReleaseOneForEveryLength)
{
    auto bytes = referenceBytes();
    auto refs = loadReference();
    ASSERT_EQ(refs.size(), 131u);
    for (const auto& r : refs) {
        EXPECT_EQ(qvHashFunction(bytes.data(), r.length), r.hash) << "length " << r.length;
        EXPECT_EQ(QVHashFunc::CityHash64(bytes.data(), r.length), r.hash) << "length " << r.length;
    }
}

TEST(QVHashFunction, BranchesAgreeWithDispatch)
{
    auto b = referenceBytes();
    const char* s = b.data();
    EXPECT_EQ(qvHashFunction(s, 0), 0x9ae16a3b2f90404fULL);
    EXPECT_EQ(qvHashFunction(s, 16), QVHashFunc::HashLen0to16(s, 16));
    EXPECT_EQ(qvHashFunction(s, 17), QVHashFunc::HashLen17to32(s, 17));
    EXPECT_EQ(qvHashFunction(s, 32), QVHashFunc::HashLen17to32(s, 32));
    EXPECT_EQ(qvHashFunction(s, 33), QVHashFunc::HashLen33to64(s, 33));
    EXPECT_EQ(qvHashFunction(s, 64), QVHashFunc::HashLen33to64(s, 64));
    EXPECT_EQ(qvHashFunction(s, 65), QVHashFunc::HashLenOver64(s, 65));
}

TEST(QVHash, StringKinds)
{
    std::string a("AAPL");
    RWCString r("AAPL");
    EXPECT_EQ(QVHash<std::string>()(a), qvHashFunction("AAPL", 4));
    EXPECT_EQ(QVHash<RWCString>()(r), QVHash<std::string>()(a));
    EXPECT_EQ(rwcstring_hash()(r), QVHash<RWCString>()(r));

    // Zero bytes are part of the key: lengths come from the string objects.
    std::string z1("ab\0cd", 5), z2("ab\0ce", 5);
    EXPECT_NE(QVHash<std::string>()(z1), QVHash<std::string>()(z2));
    EXPECT_NE(QVHash<std::string>()(z1), QVHash<std::string>()(std::string("ab")));
}

TEST(QVHash, IntegersAndPointers)
{
    EXPECT_EQ(int_hash()(-1), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(int_hash()(5), 5u);
    EXPECT_EQ(QVHash<void*>()(nullptr), 0u);
    EXPECT_EQ(QVHash<void*>()(reinterpret_cast<void*>(8)), 9u);
}

} // namespace
