#pragma once
// Shared pieces of the camera tests: a simulated body, sessions on it, the
// log lines written meanwhile and recipes to upload.
#include <memory>
#include <string>
#include <vector>

#include "camera/PTPSession.hpp"
#include "camera/SimulatedFujifilmCamera.hpp"
#include "core/Log.hpp"
#include "metadata/SpecData.hpp"
#include "recipes/RecipeSettings.hpp"

namespace zarid::test {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        log::setSink([this](log::Level, std::string_view category, std::string_view message) {
            lines_.push_back(std::string(category) + ": " + std::string(message));
        });
    }
    ~LogCapture() { log::setSink(nullptr); }
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view text) const {
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::vector<std::string> lines_;
};

inline std::unique_ptr<PTPSession> sessionOn(SimulatedFujifilmCamera& camera, std::string key = "1-2") {
    return std::make_unique<PTPSession>(camera.makeLink(), std::move(key));
}

// Every setting set: seventeen write steps.
inline RecipeSettings fullRecipe() {
    RecipeSettings s;
    s.filmSimulation = "Classic Chrome";
    s.dynamicRange = "DR400";
    s.grainEffect = "Weak/Small";
    s.colorChromeEffect = "Strong";
    s.colorChromeFXBlue = "Weak";
    s.whiteBalance = "5200K";
    s.whiteBalanceShift = "R+2 B-4";
    s.highlight = "-1.5";
    s.shadow = "+1";
    s.color = "2";
    s.sharpness = "-1";
    s.noiseReduction = "-4";
    s.clarity = "-2";
    return s;
}

} // namespace zarid::test
