#include <toolkit/QVUuidServices.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Id = std::array<uint8_t, 16>;

Id generate()
{
    Id u;
    qvtk::uuidGenerate(u.data());
    return u;
}

// More than one read of the thread's random bytes.
constexpr int Many = 2000;

TEST(UuidGenerate, SetsVersionAndVariantAndEveryOtherBitVaries)
{
    std::array<uint8_t, 16> seenOne{}, seenZero{};
    for (int i = 0; i < Many; ++i) {
        const Id u = generate();
        EXPECT_EQ(u[6] >> 4, 4);
        EXPECT_EQ(u[8] >> 6, 2);
        for (int b = 0; b < 16; ++b) {
            seenOne[b] |= u[b];
            seenZero[b] |= uint8_t(~u[b]);
        }
    }
    for (int b = 0; b < 16; ++b) {
        const uint8_t fixed = b == 6 ? 0xF0 : b == 8 ? 0xC0 : 0;
        EXPECT_EQ(seenOne[b] | fixed, 0xFF) << "byte " << b;
        EXPECT_EQ(seenZero[b] | fixed, 0xFF) << "byte " << b;
    }
}

// The child's identifiers, read from its pipe after it has ended.
std::vector<Id> generatedInChild(int count)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        for (int i = 0; i < count; ++i) {
            const Id u = generate();
            if (::write(fds[1], u.data(), u.size()) != ssize_t(u.size())) ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<Id> got;
    Id u;
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], u.data() + have, u.size() - have);
        if (n <= 0) break;
        have += size_t(n);
        if (have == u.size()) {
            got.push_back(u);
            have = 0;
        }
    }
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return got;
}

TEST(UuidGenerate, AForkedChildNeverGivesOutItsParentsIdentifiers)
{
    // The parent holds unread random bytes at one of the two forks at least,
    // whatever it had read before.
    std::set<Id> all;
    size_t made = 0;
    for (int fork = 0; fork < 2; ++fork) {
        all.insert(generate());
        const std::vector<Id> child = generatedInChild(Many);
        ASSERT_EQ(child.size(), size_t(Many));
        all.insert(child.begin(), child.end());
        made += 1 + child.size();
    }
    for (int i = 0; i < Many; ++i) all.insert(generate());
    EXPECT_EQ(all.size(), made + Many);
}

}
