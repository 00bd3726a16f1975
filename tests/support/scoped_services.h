#pragma once

// Replaces some of the installed platform services for one test and puts
// the previous ones back when it ends.
#include <memory>
#include <utility>

#include "platform/services.h"

namespace qv::testing {

class ScopedServices {
public:
    ScopedServices() : previous_(currentServices()) {}
    ~ScopedServices() { installServices(previous_); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    // Each replaces one service and keeps the others as they are.
    void useFiles(std::shared_ptr<FileSystem> files) { change([&](Services& s) { s.files = std::move(files); }); }
    void useDirectory(std::shared_ptr<const Directory> directory) {
        change([&](Services& s) { s.directory = std::move(directory); });
    }
    void useClock(std::shared_ptr<const Clock> clock) { change([&](Services& s) { s.clock = std::move(clock); }); }

private:
    template <class F>
    void change(F&& f) {
        Services services = currentServices();
        f(services);
        installServices(std::move(services));
    }

    Services previous_;
};

}  // namespace qv::testing
