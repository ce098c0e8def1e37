#include <ZV/utility/core/ProbeSite.h>
#include <kre/kreApp/core/EventDispatcherCommon.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The entries of the program's probe-site section: site address -> number.
std::multimap<std::uintptr_t, unsigned> readProbeTable()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::multimap<std::uintptr_t, unsigned> sites;
    if (image.size() < sizeof(Elf64_Ehdr)) return sites;
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), image.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    const char* names = image.data() + sh[eh.e_shstrndx].sh_offset;

    std::uintptr_t bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
            return 1;  // the program itself comes first
        },
        &bias);

    for (const Elf64_Shdr& s : sh) {
        if (std::strcmp(names + s.sh_name, ".vexo_probes") != 0) continue;
        for (std::size_t off = 0; off + 8 <= s.sh_size; off += 8) {
            std::int32_t rel;
            std::uint32_t number;
            std::memcpy(&rel, image.data() + s.sh_offset + off, 4);
            std::memcpy(&number, image.data() + s.sh_offset + off + 4, 4);
            const std::uintptr_t entry = bias + s.sh_addr + off;
            sites.emplace(entry + rel, number);
        }
    }
    return sites;
}

TEST(ProbeSites, DispatcherSitesAreListedAndAreFiveByteNops)
{
    const auto sites = readProbeTable();
    std::set<unsigned> numbers;
    for (const auto& [address, number] : sites) {
        numbers.insert(number);
        const unsigned char nop[5] = {0x0f, 0x1f, 0x44, 0x00, 0x00};
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(address), nop, 5), 0) << number;
    }
    using namespace kre::utility::probe;
    for (unsigned n : {EventDispatcherCommon_enqueue_Before, EventDispatcherCommon_enqueue_After,
                       EventDispatcherCommon_dequeueCallback, EventDispatcherCommon_dequeueCallback_Done}) {
        EXPECT_TRUE(numbers.count(n)) << siteName(n);
    }
    EXPECT_STREQ(siteName(EventDispatcherCommon_enqueue_Before), "EventDispatcherCommon_enqueue_Before");
    EXPECT_STREQ(siteName(EventDispatcherCommon_dequeueCallback_Done), "EventDispatcherCommon_dequeueCallback_Done");
}

} // namespace
