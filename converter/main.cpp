// Halvicor 2: the converter program.
#include "AppState.h"
#include "TForm1.h"
#include "platform/RealPlatform.h"
#include "questions/Questions.h"
#include <cstdio>

int main() {
    platform::RealPlatform real(platform::EventLog::PathFromEnvironment());
    halvicor::AppState state(real.Get());
    halvicor::TForm1 form(state);
    std::string error;
    if (!form.Show(error)) {
        std::fprintf(stderr, "halvicor2: cannot open the window: %s\n", error.c_str());
        return 2;
    }
    form.FormCreate();
    try {
        return form.Run();
    } catch (const halvicor::ProgramEnd& end) {
        return end.Code; // everything above closes on the way out
    }
}
