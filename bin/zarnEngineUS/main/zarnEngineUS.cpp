// The engine's program: the huge-page text hook before anything else runs,
// then the framework's entry, which owns everything after that.
#include <app/base/App.h>
#include <kre/zarnEngine/endpointOM/Zarn.h>
#include <toolkit/QVHotText.h>
#include <zarnEngineUS/ProcessResources.h>

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

// Both marks come from the link (hot_text.ld): the first function of the
// program text, and the end of the veneer area, each on a huge-page boundary.
extern "C" const std::uint8_t __text_hot_begin[];
extern "C" const std::uint8_t __text_hot_end[];

// The profiling tool patches its calls through this area of the text.
__asm__(".pushsection .vexo_veneer, \"ax\", @progbits\n\t"
        ".globl __vexo_veneer\n\t"
        "__vexo_veneer:\n\t"
        ".fill 512, 1, 0xcc\n\t"
        ".popsection");

namespace {

const hugepage_text_configuration hotText{HUGEPAGE_TEXT_CONFIGURATION_VERSION, __text_hot_begin, __text_hot_end};

void initialize(int argc, char** argv, char** envp) { initialize_hot_text(argc, argv, envp, &hotText); }

// Runs before the static initialisers.
[[gnu::used, gnu::section(".preinit_array")]] void (*const preinit)(int, char**, char**) = &initialize;

} // namespace

// The engine component exists from load time, like the router.
kre::pool::OM::Zarn& engineComponent = kre::pool::OM::Zarn::instance();

int main(int argc, char** argv, char** envp)
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    kre::pool::OM::registerProcessResources();
    return kre::app::core::App::main(argc, argv, envp);
}
