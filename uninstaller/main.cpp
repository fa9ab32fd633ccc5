// The uninstaller: one fixed window that removes the installed product.
#include "platform/EventLog.h"
#include "platform/posix/PosixRegistry.h"
#include "uninstaller/SdlSystem.h"

#include <cstdio>
#include <stdexcept>

// Connects the window system, registry and log to the form, runs it, and turns the outcome into an
// exit status, 0 when Run simply returns.
int main() {
    // Lives outside the try so the last handler can still write to it.
    platform::EventLog log(platform::EventLog::PathFromEnvironment());
    try {
        uninstaller::SdlSystem system;
        std::string error;
        if (!system.Open("Halvicor2 - Uninstaller", error)) {
            std::fprintf(stderr, "uninstaller: cannot open the window: %s\n", error.c_str());
            return 1;
        }
        platform::PosixRegistry registry;
        uninstaller::TForm1 form(system, registry, log);
        form.FormCreate();
        system.Run(form);
    } catch (const uninstaller::ProcessExit& end) {
        // Unwinding has already destroyed the try block's locals, which calling exit() would skip.
        return end.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "uninstaller: %s\n", e.what());
        log.Write("exit", "1");
        return 1;
    }
}
