#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: a few host sessions in the input format
described at the top of each target's source, so that fuzzing starts from
well-formed sessions rather than from noise. fuzz/corpus/ holds the VST 2
target's (host_operations_fuzzer.cpp), fuzz/corpus-clap/, fuzz/corpus-lv2/
and fuzz/corpus-vst3/ those of clap_fuzzer.cpp, lv2_fuzzer.cpp and
vst3_fuzzer.cpp.

Run it from anywhere: python3 fuzz/make_seed_corpus.py
"""
import math
import os
import struct

OPEN, CLOSE, DISPATCH, SET, GET, REPLACING, PROCESS = range(7)
RAW, SILENCE, CONSTANT, NOISE = range(4)
IN_PLACE, CROSSED = 4, 8

# Dispatcher opcodes.
EFF_OPEN, EFF_CLOSE, SET_PROGRAM, GET_PROGRAM = 0, 1, 2, 3
SET_PROGRAM_NAME, GET_PROGRAM_NAME, GET_LABEL, GET_DISPLAY, GET_NAME = 4, 5, 6, 7, 8
SET_SAMPLE_RATE, SET_BLOCK_SIZE, MAINS_CHANGED, EDIT_GET_RECT, IDENTIFY = 10, 11, 12, 13, 22


def f32(value):
    return struct.pack("<f", value)


def open_instance():
    return bytes([OPEN])


def close(instance):
    return bytes([CLOSE, instance])


def dispatch(instance, opcode, index=0, value=0, opt=0.0, name=None):
    data = bytes([DISPATCH, instance]) + struct.pack("<biqf", opcode, index, value, opt)
    if opcode == SET_PROGRAM_NAME:
        encoded = name.encode("latin-1")
        data += bytes([len(encoded)]) + encoded
    return data


def set_parameter(instance, index, value):
    return bytes([SET, instance]) + struct.pack("<b", index) + f32(value)


def get_parameter(instance, index):
    return bytes([GET, instance]) + struct.pack("<b", index)


def signal(form, *operands):
    data = bytes([form])
    if form & 3 == RAW:
        data += bytes([len(operands)]) + b"".join(f32(v) for v in operands)
    elif form & 3 in (CONSTANT, NOISE):
        data += f32(operands[0])
    return data


def replacing(instance, frames, sig):
    return bytes([REPLACING, instance]) + struct.pack("<h", frames) + sig


def accumulate(instance, frames, sig, prefill):
    return bytes([PROCESS, instance]) + struct.pack("<h", frames) + sig + f32(prefill)


def host_session():
    """What every host does: open, set up, switch on, process, ask texts, switch off, close."""
    ops = [open_instance(), dispatch(0, EFF_OPEN), dispatch(0, SET_SAMPLE_RATE, opt=48000.0),
           dispatch(0, SET_BLOCK_SIZE, value=512), dispatch(0, MAINS_CHANGED, value=1)]
    for index, value in enumerate([0.5, 0.1, 0.6, 1.0, 0.5, 0.9]):
        ops += [set_parameter(0, index, value), replacing(0, 512, signal(NOISE, 1.0))]
        ops += [dispatch(0, GET_DISPLAY, index), get_parameter(0, index)]
    ops += [dispatch(0, MAINS_CHANGED, value=0), dispatch(0, EFF_CLOSE)]
    return ops


def texts():
    """Every text opcode at indices in and out of range, and a long program name."""
    long_name = "A program name of forty characters......"
    ops = [open_instance(), dispatch(0, SET_PROGRAM_NAME, name=long_name)]
    for opcode in (GET_PROGRAM_NAME, GET_LABEL, GET_DISPLAY, GET_NAME):
        for index in range(-1, 7):
            ops.append(dispatch(0, opcode, index))
    ops += [dispatch(0, GET_PROGRAM), dispatch(0, SET_PROGRAM, value=-3), dispatch(0, IDENTIFY),
            dispatch(0, EDIT_GET_RECT), dispatch(0, 45), dispatch(0, 51), dispatch(0, -1)]
    return ops


def extreme_parameters():
    """Values no knob gives, at every index, each followed by a block and a display text."""
    ops = [open_instance()]
    for value in (math.inf, -math.inf, math.nan, 1e30, -1e30, -1.0 / 256, 1e-40, 3.4e38, -0.0):
        for index in range(-1, 7):
            ops += [set_parameter(0, index, value), dispatch(0, GET_DISPLAY, index)]
        ops.append(replacing(0, 300, signal(NOISE, 0.5)))
    return ops


def instances():
    """Three instances processed in turn and closed in another order than opened."""
    ops = [open_instance(), open_instance(), open_instance(), set_parameter(1, 5, 0.95)]
    for frames in (1, 7, 64, 4096, 0, -5):
        for instance in range(3):
            ops.append(replacing(instance, frames, signal(RAW, 0.25, -0.5, 1.0)))
    ops += [close(1), replacing(1, 100, signal(SILENCE)), close(0), close(0)]
    return ops


def buffers():
    """In-place, crossed and accumulating blocks, then input that is not finite and recovery."""
    ops = [open_instance(), set_parameter(0, 5, 0.7), set_parameter(0, 3, 1.0),
           replacing(0, 1000, signal(RAW | IN_PLACE, 0.5, 0.25)),
           replacing(0, 1000, signal(CONSTANT | IN_PLACE | CROSSED, -0.75)),
           accumulate(0, 8192, signal(NOISE, 1.0), 0.5),
           accumulate(0, 100, signal(NOISE | IN_PLACE, 1.0), 0.0),
           replacing(0, 256, signal(RAW, math.nan, math.inf, -math.inf, 1.0)),
           replacing(0, 4096, signal(NOISE, 1.0)),
           replacing(0, 8192, signal(CONSTANT, 3e38))]
    return ops


# ---- CLAP (clap_fuzzer.cpp) ----

C_PROCESS, C_FLUSH, C_RESET, C_RESTART, C_LOAD, C_ROUND_TRIP = range(6)
C_VALUE, C_MOD, C_GESTURE, C_NOTE, C_OTHER_SPACE, C_SHORT = range(6)
C_TIME_AS_IS = 8
C_IN_PLACE, C_NO_OUTPUT, C_ONE_CHANNEL, C_NULL_CHANNEL = 1, 2, 4, 8
C_NOISE, C_CONSTANT, C_SILENCE = range(3)


def f64(value):
    return struct.pack("<d", value)


def clap_state(values, version=1, signature=b"OrVn"):
    return signature + struct.pack("<I", version) + b"".join(f32(v) for v in values)


def clap_state_operand(data, chunk=0):
    return bytes([len(data)]) + data + bytes([chunk])


def clap_events(*events):
    """events: (kind, time, id, value)"""
    data = bytes([len(events)])
    for kind, time, param, value in events:
        data += bytes([kind]) + struct.pack("<H", time)
        data += bytes([param]) if param < 255 else bytes([255]) + struct.pack("<I", param)
        data += f64(value)
    return data


def clap_signal(form, operand=1.0):
    return bytes([form]) + (f32(operand) if form != C_SILENCE else b"")


def clap_process(frames, events=clap_events(), buffers=0, sig=clap_signal(C_NOISE)):
    return bytes([C_PROCESS]) + struct.pack("<H", frames) + events + bytes([buffers]) + sig


DEFAULTS = [0.04, 0.03, 0.22, 0.0, 0.0, 0.0]


def clap_session():
    """A saved session reopened: its state, blocks with automation at sample offsets, a save."""
    ops = [clap_state_operand(clap_state([0.5, 0.1, 0.6, 1.0, 0.5, 0.7])), bytes([0])]
    ops.append(clap_process(512, clap_events((C_VALUE, 0, 0, 0.9), (C_VALUE, 100, 2, 0.3),
                                             (C_VALUE, 100, 1, 0.2), (C_VALUE, 511, 5, 1.0))))
    ops += [clap_process(1), clap_process(16, clap_events((C_VALUE, 15, 4, 0.25))),
            bytes([C_ROUND_TRIP]), bytes([C_RESET]), clap_process(4096),
            bytes([C_RESTART]), clap_process(64, buffers=C_IN_PLACE)]
    return ops


def clap_hostile_events():
    """Events out of order, past the block, of other kinds and spaces, with values no knob gives."""
    extremes = [math.nan, math.inf, -math.inf, 1e300, -1.0, 2.0, 5e-324, -0.0]
    events = [(C_VALUE | C_TIME_AS_IS, 60000, i % 6, v) for i, v in enumerate(extremes)]
    events += [(C_MOD, 3, 1, 0.5), (C_GESTURE, 2, 0, 0.0), (C_NOTE, 1, 0, 1.0),
               (C_OTHER_SPACE, 0, 2, 0.9), (C_SHORT, 0, 3, 1.0), (C_VALUE, 10, 6, 0.5),
               (C_VALUE, 5, 0xFFFFFFFF, 0.5), (C_VALUE, 0, 1, 0.99)]
    ops = [clap_state_operand(b""), bytes([1]), clap_process(100, clap_events(*events)),
           bytes([C_FLUSH]) + clap_events((C_VALUE, 0, 2, 0.01), (C_VALUE, 0, 1, 0.5)),
           clap_process(0, clap_events((C_VALUE, 0, 5, 0.99))), bytes([C_ROUND_TRIP])]
    return ops


def clap_states():
    """Junk, truncated, foreign and out-of-range states, in chunks, while active and not."""
    good = clap_state([0.3, 0.2, 0.4, 0.0, 1.0, 0.95])
    ops = [clap_state_operand(good, 5), bytes([1]), clap_process(32)]
    for data, chunk in [(good[:31], 0), (good + b"\0", 3), (clap_state(DEFAULTS, version=2), 0),
                        (clap_state(DEFAULTS, signature=b"VnOr"), 0),
                        (clap_state([0.1, 0.9, 0.2, 0, 0, 0]), 1),
                        (clap_state([math.nan, 0, 0.1, 0, 0, 0]), 0),
                        (clap_state([1.5, 0, 0.1, 0, 0, 0]), 0), (good, 1), (bytes(200), 7)]:
        ops += [bytes([C_LOAD]) + clap_state_operand(data, chunk), clap_process(7)]
    ops += [bytes([C_RESTART]), bytes([C_LOAD]) + clap_state_operand(good), bytes([C_ROUND_TRIP])]
    return ops


def clap_buffers():
    """In place, a missing output port, one channel, a null channel, huge and odd input."""
    ops = [clap_state_operand(clap_state([1.0, 0.0, 0.006, 1.0, 0.5, 1.0])), bytes([0])]
    for buffers in (C_IN_PLACE, C_NO_OUTPUT, C_ONE_CHANNEL, C_NULL_CHANNEL, 0):
        ops.append(clap_process(300, clap_events((C_VALUE, 7, 0, 0.5)), buffers))
    ops += [clap_process(2048, sig=clap_signal(C_CONSTANT, 3e38)),
            clap_process(128, sig=clap_signal(C_CONSTANT, math.nan)),
            clap_process(128, sig=clap_signal(C_NOISE, 1e-42)), clap_process(5, sig=clap_signal(C_SILENCE))]
    return ops


CLAP_SEEDS = {
    "session": clap_session,
    "hostile_events": clap_hostile_events,
    "states": clap_states,
    "buffers": clap_buffers,
}

# ---- LV2 (lv2_fuzzer.cpp) ----

L_SET, L_CONNECT, L_RUN, L_ACTIVATE = range(4)
L_IN_PLACE, L_NO_INPUT_LEFT, L_NO_OUTPUT_RIGHT = 1, 2, 4
L_NOISE, L_CONSTANT, L_SILENCE = range(3)
L_HOST_MEMORY, L_NULL = 0, 1


def lv2_set(control, value):
    return bytes([L_SET, control]) + f32(value)


def lv2_run(frames, buffers=0, form=L_NOISE, operand=1.0):
    return (bytes([L_RUN]) + struct.pack("<H", frames) + bytes([buffers, form]) +
            (f32(operand) if form != L_SILENCE else b""))


def lv2_session():
    """Controls in their units (Hz, samples, degrees, percent) changed between runs of every length."""
    ops = [bytes([0])]
    for control, value in enumerate([0.4, 20.0, 300.0, 1.0, 90.0, 70.0]):
        ops += [lv2_set(control, value), lv2_run(512)]
    ops += [lv2_run(1), lv2_run(16), lv2_set(2, 3.0), lv2_set(1, 0.0), lv2_run(100),
            bytes([L_ACTIVATE]), lv2_run(8192), lv2_run(0)]
    return ops


def lv2_extremes():
    """Values no host control gives, the same value twice, NaN between two values."""
    ops = [bytes([1])]
    for value in (math.nan, math.inf, -math.inf, 1e30, -1e30, 5e-45, -0.0, 512.0, 513.0):
        for control in range(6):
            ops.append(lv2_set(control, value))
        ops += [lv2_run(300), lv2_run(300)]
    ops += [lv2_set(0, 0.5), lv2_run(3), lv2_set(0, math.nan), lv2_run(3), lv2_set(0, 0.5), lv2_run(3)]
    return ops


def lv2_connections():
    """Controls and audio ports unconnected, reconnected, in place, at another sample rate."""
    ops = [bytes([4])]
    ops += [bytes([L_CONNECT, 2, L_NULL]), lv2_set(2, 100.0), lv2_run(64),
            bytes([L_CONNECT, 2, L_HOST_MEMORY]), lv2_run(64),
            lv2_run(1000, L_IN_PLACE), lv2_run(1000, L_NO_INPUT_LEFT),
            lv2_run(1000, L_NO_OUTPUT_RIGHT | L_IN_PLACE), lv2_set(5, 100.0),
            lv2_run(700, 0, L_CONSTANT, 3e38), lv2_run(50, 0, L_CONSTANT, math.nan),
            lv2_run(50, 0, L_SILENCE)]
    return ops


LV2_SEEDS = {
    "session": lv2_session,
    "extremes": lv2_extremes,
    "connections": lv2_connections,
}

# ---- VST 3 (vst3_fuzzer.cpp) ----

V_PROCESS, V_FLUSH, V_SET_STATE, V_ROUND_TRIP, V_RESTART, V_CONTROLLER = range(6)
V_IN_PLACE, V_NO_OUTPUT, V_ONE_CHANNEL, V_NULL_CHANNEL, V_SAMPLE_64 = 1, 2, 4, 8, 16
V_REALTIME, V_PREFETCH, V_OFFLINE = range(3)
V_BYPASS = 254


def vst3_state(values, flags=0, version=2):
    return clap_state(values, version) + struct.pack("<I", flags)


def vst3_changes(*points):
    """points: (id, offset, value)"""
    data = bytes([len(points)])
    for param, offset, value in points:
        data += bytes([param]) if param < 255 else bytes([255]) + struct.pack("<I", param)
        data += struct.pack("<i", offset) + f64(value)
    return data


def vst3_process(frames, changes=vst3_changes(), buffers=0, mode=V_REALTIME,
                 sig=clap_signal(C_NOISE)):
    return (bytes([V_PROCESS]) + struct.pack("<H", frames) + changes + bytes([buffers, mode]) +
            sig)


def vst3_session():
    """A saved session reopened, automation inside blocks, bypass on and off, a save."""
    ops = [clap_state_operand(vst3_state([0.5, 0.1, 0.6, 1.0, 0.5, 0.7]))]
    ops.append(vst3_process(512, vst3_changes((0, 0, 0.9), (0, 300, 0.2), (2, 100, 0.3),
                                              (1, 100, 0.2), (5, 511, 1.0))))
    ops += [vst3_process(1), vst3_process(16, vst3_changes((V_BYPASS, 3, 1.0))),
            vst3_process(64, vst3_changes((V_BYPASS, 10, 0.0)), V_IN_PLACE),
            bytes([V_ROUND_TRIP]), bytes([V_RESTART]), vst3_process(4096, mode=V_OFFLINE),
            bytes([V_CONTROLLER, 4]) + f64(0.25), vst3_process(100)]
    return ops


def vst3_hostile_points():
    """Points out of order, before and past the block, unknown IDs, values no knob gives."""
    extremes = [math.nan, math.inf, -math.inf, 1e300, -1.0, 2.0, 5e-324, -0.0]
    points = [(i % 6, offset, v) for i, (offset, v) in
              enumerate(zip([-5, 70000, 50, 10, 2**31 - 1, -2**31, 0, 99], extremes))]
    points += [(6, 0, 0.5), (0xFFFFFFFF, 3, 0.5), (V_BYPASS, 5, math.nan), (1, 20, 0.99)]
    ops = [clap_state_operand(b""), vst3_process(100, vst3_changes(*points)),
           bytes([V_FLUSH]) + vst3_changes((2, 0, 0.01), (1, 0, 0.5), (V_BYPASS, 0, 1.0)),
           vst3_process(0, vst3_changes((5, 0, 0.99))), bytes([V_CONTROLLER, 255]) +
           struct.pack("<I", 77) + f64(0.5), bytes([V_CONTROLLER, 0]) + f64(math.nan),
           bytes([V_ROUND_TRIP])]
    return ops


def vst3_states():
    """Junk, truncated, foreign, flagged and CLAP-sized states, in chunks."""
    good = vst3_state([0.3, 0.2, 0.4, 0.0, 1.0, 0.95], flags=1)
    ops = [clap_state_operand(good, 5), vst3_process(32)]
    for data, chunk in [(good[:35], 0), (good + b"\0", 3), (vst3_state(DEFAULTS, version=1), 0),
                        (clap_state(DEFAULTS), 0), (vst3_state(DEFAULTS, flags=2), 0),
                        (vst3_state([0.1, 0.9, 0.2, 0, 0, 0]), 1),
                        (vst3_state([math.nan, 0, 0.1, 0, 0, 0]), 0), (good, 1), (bytes(200), 7)]:
        ops += [bytes([V_SET_STATE]) + clap_state_operand(data, chunk), vst3_process(7)]
    ops += [bytes([V_RESTART]), bytes([V_ROUND_TRIP])]
    return ops


def vst3_buffers():
    """In place, a missing output bus, one channel, a null channel, 64-bit samples, odd input."""
    ops = [clap_state_operand(vst3_state([1.0, 0.0, 0.006, 1.0, 0.5, 1.0]))]
    for buffers in (V_IN_PLACE, V_NO_OUTPUT, V_ONE_CHANNEL, V_NULL_CHANNEL, V_SAMPLE_64, 0):
        ops.append(vst3_process(300, vst3_changes((0, 7, 0.5)), buffers, V_PREFETCH))
    ops += [vst3_process(2048, sig=clap_signal(C_CONSTANT, 3e38)),
            vst3_process(128, sig=clap_signal(C_CONSTANT, math.nan)),
            vst3_process(128, sig=clap_signal(C_NOISE, 1e-42)),
            vst3_process(5, sig=clap_signal(C_SILENCE))]
    return ops


VST3_SEEDS = {
    "session": vst3_session,
    "hostile_points": vst3_hostile_points,
    "states": vst3_states,
    "buffers": vst3_buffers,
}

SEEDS = {
    "host_session": host_session,
    "texts": texts,
    "extreme_parameters": extreme_parameters,
    "instances": instances,
    "buffers": buffers,
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for subfolder, seeds in (("corpus", SEEDS), ("corpus-clap", CLAP_SEEDS),
                             ("corpus-lv2", LV2_SEEDS), ("corpus-vst3", VST3_SEEDS)):
        folder = os.path.join(here, subfolder)
        os.makedirs(folder, exist_ok=True)
        for name, make in seeds.items():
            with open(os.path.join(folder, name), "wb") as seed:
                seed.write(b"".join(make()))
