#include "LameKSM.h"

TLameVersion::TLameVersion() {
    BE_VERSION v;
    beVersion(&v);
    DLLMajorVersion = v.byDLLMajorVersion;
    DLLMinorVersion = v.byDLLMinorVersion;
    MajorVersion = v.byMajorVersion;
    MinorVersion = v.byMinorVersion;
}

void TLameVersion::Assign(const TLameVersion& other) {
    *this = other;
}

TLameKSM::TLameKSM() = default;

void TLameKSM::Assign(const TLameKSM& other) {
    *this = other;
}

void TLameKSM::SetInputFiles(const std::vector<std::string>& files) {
    inputFiles_ = files;
    outputFiles_.clear();
    for (const auto& f : files) {
        size_t slash = f.find_last_of('/');
        size_t dot = f.find_last_of('.');
        bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        outputFiles_.push_back((hasExt ? f.substr(0, dot) : f) + DefaultExt);
    }
}
