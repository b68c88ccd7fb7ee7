/*
 * Builds the two JSON reports with chained JsonWriter calls, where every beginObject or beginArray
 * is matched by an end call before text() is taken. infoReportJson queries the plug-in's AEffect
 * record and its text opcodes directly. renderReportJson reads only from a RenderFacts whose
 * source, format, settings and result pointers it dereferences without checks, so the caller must
 * fill them in. Both write parameter lists through writeParameters from rows that readParameters
 * takes.
 */
#include "host/cli/json_report.h"

#include <cmath>

#include "host/common/text.h"

namespace orvane {

namespace {

// Nine significant decimal digits are enough for any float to parse back to the same float.
constexpr int kFloatDigits = 9;  // a float read back exactly

// Writes one object per row, in row order, into an array under `key`.
void writeParameters(JsonWriter& json, const char* key, const std::vector<ParameterRow>& rows) {
    json.beginArray(key);
    for (const ParameterRow& row : rows) {
        json.beginObject()
            .integer("index", row.index)
            .string("name", row.name)
            .string("label", row.label)
            .number("value", row.value, kFloatDigits)
            .string("display", row.display)
            .endObject();
    }
    json.endArray();
}

// A level as a linear peak and in dBFS (null for silence).
void writePeak(JsonWriter& json, double peak) {
    // With 20·log10, a peak of 1.0 gives 0 dBFS and 0.5 about -6.02 dBFS; a zero or negative peak
    // gets null, since the logarithm is undefined there.
    json.number("peak", peak);
    if (peak > 0.0)
        json.number("peakDbfs", 20.0 * std::log10(peak));
    else
        json.null("peakDbfs");
}

void writeNonFinite(JsonWriter& json, const NonFinite& nonFinite) {
    // firstFrame only means something when at least one non-finite sample was seen, so a count of
    // zero writes null.
    json.beginObject("nonFinite").integer("count", nonFinite.count);
    if (nonFinite.count > 0)
        json.integer("firstFrame", nonFinite.firstFrame);
    else
        json.null("firstFrame");
    json.endObject();
}

}  // namespace

// Asks the plug-in for name, label and display text, then the value, for each index from 0 to
// numParams - 1.
std::vector<ParameterRow> readParameters(PluginInstance& plugin) {
    std::vector<ParameterRow> rows;
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        rows.push_back({i, plugin.text(effGetParamName, i), plugin.text(effGetParamLabel, i),
                        plugin.text(effGetParamDisplay, i), plugin.getParameter(i)});
    }
    return rows;
}

std::string infoReportJson(PluginInstance& plugin, const PluginLibrary& library) {
    const AEffect* record = plugin.record();
    JsonWriter json;
    json.beginObject()
        .string("plugin", library.path())
        .string("entry", library.entryName())
        .string("magic", fourCharacters(record->magic))
        .beginObject("uniqueId")
        .string("text", fourCharacters(record->uniqueID))
        .integer("value", static_cast<uint32_t>(record->uniqueID))
        .endObject()
        .integer("version", record->version);
    for (const auto& [opcode, key] :
         {std::pair{effGetEffectName, "effectName"}, std::pair{effGetVendorString, "vendor"},
          std::pair{effGetProductString, "product"}}) {
        const std::string text = plugin.text(opcode);
        // Unlike the text report, which leaves out an empty line, the JSON keeps the key and
        // writes null.
        if (text.empty())
            json.null(key);
        else
            json.string(key, text);
    }
    json.integer("programs", record->numPrograms)
        .integer("parameterCount", record->numParams)
        .integer("inputs", record->numInputs)
        .integer("outputs", record->numOutputs)
        .beginObject("flags")
        .integer("value", static_cast<uint32_t>(record->flags))
        .beginArray("names");
    // A null key writes a bare array element.
    for (const std::string& name : flagNameList(record->flags)) json.string(nullptr, name);
    json.endArray().endObject();
    json.integer("initialDelay", record->initialDelay)
        .string("programName", plugin.text(effGetProgramName));
    writeParameters(json, "parameters", readParameters(plugin));
    json.endObject();
    return json.text();
}

std::string renderReportJson(const RenderFacts& facts) {
    const RenderResult& result = *facts.result;
    const double rate = facts.source->sampleRate();
    JsonWriter json;
    json.beginObject().string("plugin", facts.pluginPath);
    // No preset file gives null rather than an empty string.
    if (facts.preset.empty())
        json.null("preset");
    else
        json.string("preset", facts.preset);

    json.beginObject("input")
        .string("path", facts.input)
        .integer("channels", facts.source->channels())
        .number("sampleRate", rate)
        .integer("frames", result.frames)
        .number("seconds", static_cast<double>(result.frames) / rate);
    writePeak(json, result.peakIn);
    writeNonFinite(json, result.nonFiniteIn);
    json.endObject();

    json.beginObject("output")
        .string("path", facts.output)
        .string("format", facts.format->description)
        .integer("channels", facts.outputChannels)
        .integer("frames", result.outputFrames)
        .number("seconds", static_cast<double>(result.outputFrames) / rate);
    writePeak(json, result.peakOut);
    writeNonFinite(json, result.nonFiniteOut);
    const RenderSettings& settings = *facts.settings;
    // The dither object appears only when output is quantized and dithering is on; otherwise the
    // key is null.
    if (settings.quantizeBits != 0 && settings.dither) {
        json.beginObject("dither")
            .string("kind", "TPDF")
            .integer("bits", settings.quantizeBits)
            .string("seed", std::to_string(settings.ditherSeed))
            .endObject();
    } else {
        json.null("dither");
    }
    json.endObject();

    json.beginObject("tail")
        .integer("frames", result.tailFrames)
        .number("seconds", static_cast<double>(result.tailFrames) / rate)
        .string("reason", tailReasonWord(result.tailReason))
        .endObject();
    json.beginObject("latency")
        .integer("samples", result.latency)
        .boolean("compensated", result.latencyCompensated)
        .endObject();
    writeParameters(json, "parametersBefore", facts.before);
    writeParameters(json, "parametersAfter", facts.after);
    json.beginObject("timing")
        .number("seconds", result.seconds)
        .number("realTimeFactor", result.seconds > 0.0
                                      ? static_cast<double>(result.frames) / rate / result.seconds
                                      : NAN)
        .integer("blockSize", settings.blockSize)
        .endObject();
    json.beginArray("warnings");
    for (const std::string& warning : facts.warnings) json.string(nullptr, warning);
    json.endArray();
    json.endObject();
    return json.text();
}

}  // namespace orvane
