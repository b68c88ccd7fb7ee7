/*
 * Serves CLAP's parameter queries from the flanger parameter table, using each ID directly as its
 * index. Every public function checks isParameterId before any lookup or cast.
 */
#include "clap/clap_parameters.h"

#include <cmath>
#include <cstring>

#include "flanger/parameter_description.h"

namespace orvane_clap {

namespace {

const flanger::ParameterDescription& described(clap_id id) { return flanger::kParameters[id]; }

flanger::Parameter parameterOf(clap_id id) { return static_cast<flanger::Parameter>(id); }

}  // namespace

bool isParameterId(clap_id id) { return id < static_cast<clap_id>(flanger::kNumParams); }

bool engineValue(double value, float* stored) {
    if (std::isnan(value)) return false;
    // NaN was rejected above because every comparison with it is false, so it would pass the clamp
    // unchanged. For example, 1.7 becomes 1.0 and -0.2 becomes 0.0.
    const double inRange = value < kMinValue ? kMinValue : value > kMaxValue ? kMaxValue : value;
    *stored = static_cast<float>(inRange);
    return true;
}

bool parameterInfo(std::uint32_t index, clap_param_info* info) {
    if (info == nullptr || !isParameterId(index)) return false;
    // Zeroing first keeps the name terminated: strncpy writes at most size-1 bytes, so the last
    // byte stays zero.
    std::memset(info, 0, sizeof *info);
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    info->cookie = nullptr;
    std::strncpy(info->name, described(index).title, sizeof info->name - 1);
    info->module[0] = '\0';
    info->min_value = kMinValue;
    info->max_value = kMaxValue;
    info->default_value = described(index).defaultValue;
    return true;
}

bool valueToText(clap_id id, double value, char* out, std::uint32_t capacity) {
    // The && short-circuits, so an unknown ID never reaches the enum cast.
    return isParameterId(id) && flanger::valueText(parameterOf(id), value, out, capacity);
}

bool textToValue(clap_id id, const char* text, double* value) {
    return isParameterId(id) && flanger::parseValueText(parameterOf(id), text, value);
}

}  // namespace orvane_clap
