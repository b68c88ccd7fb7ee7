-- Creates a session on the dummy backend with one stereo track: the test
-- signal, then Orvane (VST 3) with the settings in ORVANE_SETTINGS (six
-- normalised values, comma-separated); lists the plug-in's parameters,
-- saves, exports ORVANE_FRAMES frames from the start into the folder
-- ORVANE_EXPORT_DIR and closes. Prints "done" at the end.
io.stdout:setvbuf ("no")
local dir = os.getenv ("ORVANE_SESSION_DIR")
local out = os.getenv ("ORVANE_EXPORT_DIR")
local frames = math.tointeger (tonumber (os.getenv ("ORVANE_FRAMES")))
local settings = {}
for v in string.gmatch (os.getenv ("ORVANE_SETTINGS"), "[^,]+") do settings[#settings + 1] = tonumber (v) end

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (create_session (dir, "orvane", 44100), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "Flanged", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Orvane Test Signal")
assert (not signal:isnil (), "the test signal script was not found")
assert (track:add_processor_by_index (signal, 0, nil, true) == 0)
local orvane = ARDOUR.LuaAPI.new_plugin (Session, "Orvane", ARDOUR.PluginType.VST3, "")
assert (not orvane:isnil (), "Ardour did not load Orvane")
assert (track:add_processor_by_index (orvane, 1, nil, true) == 0)

local plugin = orvane:to_insert ():plugin (0)
for i = 0, plugin:parameter_count () - 1 do
	local _, d = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
	print (string.format ("parameter %d %s %s", i, plugin:parameter_label (i), d[2].label))
end
for i, v in ipairs (settings) do
	assert (ARDOUR.LuaAPI.set_processor_param (orvane, i - 1, v), "cannot set parameter " .. (i - 1))
end

-- Values set from here reach the plug-in with its next process call, and
-- a save before that would keep the old ones: let the engine run first.
assert (ARDOUR.LuaAPI.wait_for_process_callback (4, 5000), "the engine does not run")
for i = 0, 5 do
	print (string.format ("value %d %.9g", i, ARDOUR.LuaAPI.get_processor_param (orvane, i)))
end

-- Saved before the export: Ardour 7.3 sometimes crashes around an export.
assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
print ("saved")

local export = Session:simple_export ()
export:set_folder (out)
export:set_range (0, frames)
assert (export:set_preset ("0f3a7d52-5b1e-4c55-9d6a-4f72566e0001"), "no export preset")
assert (export:check_outputs ())
assert (export:run_export (), "the export failed")
print ("exported")
close_session ()
print ("done")
