ardour {
	["type"]    = "dsp",
	name        = "Orvane Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Orvane",
	description = [[Stereo noise that is a function of the session position alone (silence before it, and while the transport stands), so that a render of it can be reproduced sample for sample outside Ardour. The tests of the VST 3 plug-in put it in front of Orvane.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

-- Noise in [-0.5, 0.5): a 32-bit integer hash of the position, its top 24
-- bits scaled by 2^-24, which a float holds exactly (the tests compute the
-- same numbers in C++).
local function noise (k)
	local h = (k * 0x9E3779B1 + 0x7F4A7C15) & 0xFFFFFFFF
	h = h ~ (h >> 15)
	h = (h * 0x2C1B3C6D) & 0xFFFFFFFF
	h = h ~ (h >> 12)
	h = (h * 0x297A2D39) & 0xFFFFFFFF
	h = h ~ (h >> 15)
	return ((h >> 8) - 8388608) / 16777216.0
end

local right_offset = 0x40000000

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	local rolling = Session:transport_rolling ()
	local first = math.tointeger (Session:transport_sample ()) or -1
	for i = 1, n_samples do
		local k = first + i - 1
		if rolling and k >= 0 then
			left[i] = noise (k)
			right[i] = noise (k + right_offset)
		else
			left[i] = 0
			right[i] = 0
		end
	end
end
