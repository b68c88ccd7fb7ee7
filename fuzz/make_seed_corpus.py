#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into fuzz/corpus/: a few host sessions in
the input format described at the top of host_operations_fuzzer.cpp, so that
fuzzing starts from well-formed sessions rather than from noise.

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


SEEDS = {
    "host_session": host_session,
    "texts": texts,
    "extreme_parameters": extreme_parameters,
    "instances": instances,
    "buffers": buffers,
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, make in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(b"".join(make()))
