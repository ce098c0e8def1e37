// The order-state service beside the engine:
//
//   orderStateService --bus FILE --store FOLDER [--request-prefix P] [--recover-prefix P]
//                     [--batch N] [--flush-ms N] [--test-faults FAULTS]
//
// FILE is the engine's bus file (its request topics, their reply topics and
// the context's transport); the prefixes default to the sample's. It prints
// "orderStateService ready" once it hears the bus, and runs until SIGINT or
// SIGTERM, when it commits and ends (exit 0). Exit 2 for a wrong command
// line, 1 when it cannot start.
#include <oom/service/Service.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usage(const std::string& why)
{
    std::cerr << "orderStateService: " << why << "\n"
              << "usage: orderStateService --bus FILE --store FOLDER [--request-prefix P] [--recover-prefix P]"
                 " [--batch N] [--flush-ms N] [--test-faults FAULTS]\n";
    return 2;
}

}

int main(int argc, char** argv)
{
    std::string bus, requestPrefix = "prod/us/zarn/1/oms/REQ", recoverPrefix = "prod/us/zarn/1/oms/REC", faults;
    kre::oom::service::Config config;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage("missing value of " + arg);
        const std::string value = argv[++i];
        auto count = [&](auto& to) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end || n == 0) return false;
            to = static_cast<std::remove_reference_t<decltype(to)>>(n);
            return true;
        };
        if (arg == "--bus") bus = value;
        else if (arg == "--store") config.storeFolder = value;
        else if (arg == "--request-prefix") requestPrefix = value;
        else if (arg == "--recover-prefix") recoverPrefix = value;
        else if (arg == "--test-faults") faults = value;
        else if (arg == "--batch") { if (!count(config.batchMessages)) return usage("bad --batch " + value); }
        else if (arg == "--flush-ms") { if (!count(config.flushMs)) return usage("bad --flush-ms " + value); }
        else return usage("unknown option " + arg);
    }
    if (bus.empty() || config.storeFolder.empty()) return usage("--bus and --store are needed");
    std::string error;
    if (!config.readBusFile(bus, requestPrefix, recoverPrefix, error) || !config.faults.parse(faults, error)) {
        std::cerr << "orderStateService: " << error << "\n";
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    kre::oom::service::Service service(std::move(config));
    if (!service.start(error)) {
        std::cerr << "orderStateService: " << error << "\n";
        return 1;
    }
    std::cout << "orderStateService ready" << std::endl;
    while (!stopRequested) {
        struct timespec pause{0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    service.stop();
    std::cerr << "orderStateService: " << service.applied() << " bus messages applied in " << service.committed()
              << " commits" << (service.lastError().empty() ? "" : "; last commit failure: " + service.lastError())
              << "\n";
    return 0;
}
