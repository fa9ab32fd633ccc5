/*
 * Declares the function that returns the keyword sample's texts as strings.
 */
#pragma once
#include "AppState.h"

#include <string>
#include <vector>

namespace halvicor {

std::vector<std::string> SampleTexts(const AppState& s, const std::string& name);

} // namespace halvicor
