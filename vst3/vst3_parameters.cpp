#include "vst3/vst3_parameters.h"

#include <cmath>
#include <cstring>

#include "flanger/flanger_effect.h"

namespace orvane_vst3 {

namespace {

constexpr const char* kBypassTitle = "Bypass";

bool isSwitch(vst3_param_id id) { return id == flanger::kSwap || id == kBypassId; }

double switchPlain(vst3_param_id id, double value) {
    const bool on = id == kBypassId ? bypassOn(value) : value > FlangerEffect::kSwapThreshold;
    return on ? 1.0 : 0.0;
}

}  // namespace

std::int64_t idAtIndex(std::int32_t index) {
    if (index >= 0 && index < flanger::kNumParams) return index;
    if (index == flanger::kNumParams) return kBypassId;
    return -1;
}

double clampedValue(double normalized) {
    if (std::isnan(normalized)) return normalized;
    return normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized;
}

void copyText(const char* text, vst3_char16* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    std::size_t i = 0;
    for (; text[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = static_cast<vst3_char16>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

bool parameterInfo(std::int32_t index, vst3_parameter_info* info) {
    const std::int64_t id = idAtIndex(index);
    if (info == nullptr || id < 0) return false;
    std::memset(info, 0, sizeof *info);
    info->id = static_cast<vst3_param_id>(id);
    info->unitId = 0;
    if (id == kBypassId) {
        copyText(kBypassTitle, info->title, VST3_STRING128);
        copyText(kBypassTitle, info->shortTitle, VST3_STRING128);
        info->stepCount = 1;
        info->defaultNormalizedValue = 0.0;
        info->flags = VST3_PARAM_CAN_AUTOMATE | VST3_PARAM_BYPASS;
        return true;
    }
    info->stepCount = id == flanger::kSwap ? 1 : 0;
    info->defaultNormalizedValue = flanger::kDefaultValues[id];
    info->flags = VST3_PARAM_CAN_AUTOMATE;
    return true;
}

double toPlain(vst3_param_id id, double normalized) {
    return isSwitch(id) ? switchPlain(id, normalized) : normalized;
}

double toNormalized(vst3_param_id id, double plain) {
    return isSwitch(id) ? switchPlain(id, plain) : plain;
}

bool valueToText(vst3_param_id, double, vst3_char16*) { return false; }

bool textToValue(vst3_param_id, const vst3_char16*, double*) { return false; }

}  // namespace orvane_vst3
